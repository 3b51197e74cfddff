#include "toolkit/model/message_sender.h"

#include <gtest/gtest.h>

#include "model_fixture.h"
#include "toolkit/model/datum.h"

namespace qx::toolkit {

namespace {

// Notes the tick at which it was sent.
struct Probe : Datum {
    Probe(const char* name, std::vector<std::string>& journal, const int& tick)
        : Datum(name), journal(journal), tick(tick) {}
    void Send() override {
        journal.push_back(raw_title());
        ticks.push_back(tick);
    }
    std::vector<std::string>& journal;
    const int& tick;
    std::vector<int> ticks;
};

class MessageSenderTest : public ::testing::Test {
  protected:
    void Run(int n) {
        for (int i = 0; i < n; ++i) {
            ++tick;
            sender.Tick();
        }
    }
    ModelGlobals g;
    MessageSender sender{nullptr};
    std::vector<std::string> journal;
    int tick = 0;
};

TEST_F(MessageSenderTest, PlacementsSpreadBy379) {
    Probe a("a", journal, tick), b("b", journal, tick), c("c", journal, tick);
    sender.Every200(&a);
    sender.Every200(&b);
    sender.Every200(&c);
    EXPECT_EQ(sender.slot(0).size(), 1u);
    EXPECT_EQ(sender.slot(179).size(), 1u);
    EXPECT_EQ(sender.slot(158).size(), 1u);
    MessageSender forty(nullptr);
    Probe d("d", journal, tick);
    for (int start : {0, 19, 38, 17}) {
        EXPECT_EQ(forty.placement_counter() % 40, start);
        forty.Every40(&d);
    }
}

TEST_F(MessageSenderTest, FirstTickMovesToSlotOneAndPeriodsHold) {
    Probe first("first", journal, tick), second("second", journal, tick),
        once("once", journal, tick);
    sender.Every200(&first);
    sender.Every200(&second);
    Run(1200);
    EXPECT_EQ(first.ticks, (std::vector<int>{200, 400, 600, 800, 1000, 1200}));
    EXPECT_EQ(second.ticks, (std::vector<int>{179, 379, 579, 779, 979, 1179}));

    MessageSender ring(nullptr);
    tick = 0;
    ring.Once(&once);  // slot 0
    for (int i = 0; i < 1200; ++i) {
        ++tick;
        ring.Tick();
    }
    EXPECT_EQ(once.ticks, (std::vector<int>{1200}));
}

TEST_F(MessageSenderTest, OrderWithinASlot) {
    // Placement k starts at 379 k; fillers move the counter to where an
    // item shares a slot with an earlier one.
    Probe early("early", journal, tick), filler("filler", journal, tick);
    Probe late10("late10", journal, tick), late200("late200", journal, tick),
        once("once", journal, tick);
    const auto fill = [&](MessageSender& s, int n) {
        for (int i = 0; i < n; ++i)
            s.Once(&filler);
    };
    sender.Every40(&early);  // k 0: slots 0, 40, ...
    fill(sender, 9);
    sender.Every10(&late10);  // k 10: 3790 % 10 = 0
    EXPECT_EQ(sender.slot(0), (std::vector<Datum*>{&late10, &early}));

    MessageSender other(nullptr);
    other.Every10(&early);  // k 0: every slot divisible by 10
    fill(other, 9);
    other.Once(&once);  // k 10: slot 3790 % 1200 = 190
    fill(other, 9);
    other.Every200(&late200);  // k 20: 7580 % 200 = 180
    EXPECT_EQ(other.slot(190), (std::vector<Datum*>{&early, &once}));
    EXPECT_EQ(other.slot(180), (std::vector<Datum*>{&early, &late200}));

    Run(1200);
    const std::vector<std::string> slot0(journal.end() - 2, journal.end());
    EXPECT_EQ(slot0, (std::vector<std::string>{"late10", "early"}));
}

TEST_F(MessageSenderTest, TwicePlacedItemGoesTwiceAndRemoveOneTakesOneEntry) {
    Probe twice("twice", journal, tick), ten("ten", journal, tick);
    sender.Every40(&twice);
    sender.Every40(&twice);
    Run(1200);
    EXPECT_EQ(twice.ticks.size(), 60u);

    MessageSender s(nullptr);
    s.Every10(&ten);
    s.RemoveOne(&ten);
    int entries = 0;
    for (int i = 0; i < MessageSender::kSlots; ++i)
        entries += static_cast<int>(s.slot(i).size());
    EXPECT_EQ(entries, 119);
    EXPECT_TRUE(s.slot(0).empty()) << "the first entry, from slot 0 upward";
    EXPECT_EQ(s.slot(10).size(), 1u);
}

TEST_F(MessageSenderTest, StoppedSendsNothingAndHaltsAtTheNextFilledSlot) {
    Probe item("item", journal, tick);
    sender.Every200(&item);  // slot 0, 200, ...
    sender.Stop();
    Run(300);
    EXPECT_TRUE(item.ticks.empty());
    EXPECT_EQ(sender.current_slot_number(), 200) << "the ring halts on the filled slot";
    sender.Start();
    Run(1);
    EXPECT_EQ(item.ticks, (std::vector<int>{301}));
}

}  // namespace

}  // namespace qx::toolkit
