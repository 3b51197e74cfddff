/*
 * Tests how MessageSender places periodic items in its ring of slots and sends them as it ticks.
 * Each placement lands 379 slots past the previous one, modulo the period. Probes record the
 * shared tick counter at each Send, and Run raises that counter before each Tick.
 */
#include "toolkit/model/message_sender.h"

#include <gtest/gtest.h>

#include <algorithm>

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
    // Placement steps: 379 mod 200 = 179, then 758 mod 200 = 158.
    EXPECT_EQ(sender.slot(158).size(), 1u);
    MessageSender forty(nullptr);
    Probe d("d", journal, tick);
    // Period 40 gives 0, then 379 mod 40 = 19, 758 mod 40 = 38 and 1137 mod 40 = 17, with one
    // placement of d in each.
    for (int start : {0, 19, 38, 17}) {
        forty.Every40(&d);
        EXPECT_EQ(std::count(forty.slot(start).begin(), forty.slot(start).end(), &d), 1) << start;
    }
}

TEST_F(MessageSenderTest, FirstTickMovesToSlotOneAndPeriodsHold) {
    Probe first("first", journal, tick), second("second", journal, tick);
    sender.Every200(&first);
    sender.Every200(&second);
    Run(1200);
    // The first Tick serves slot 1, so slot 0 is served on tick 200, not tick 1; slot 179 is
    // served on tick 179.
    EXPECT_EQ(first.ticks, (std::vector<int>{200, 400, 600, 800, 1000, 1200}));
    EXPECT_EQ(second.ticks, (std::vector<int>{179, 379, 579, 779, 979, 1179}));
}

TEST_F(MessageSenderTest, TwicePlacedItemGoesTwice) {
    Probe twice("twice", journal, tick);
    sender.Every40(&twice);
    sender.Every40(&twice);
    Run(1200);
    // Two placements, in slots 0 and 19, are each sent 1200 / 40 = 30 times.
    EXPECT_EQ(twice.ticks.size(), 60u);
}

TEST_F(MessageSenderTest, StoppedSendsNothingAndHaltsAtTheNextFilledSlot) {
    Probe item("item", journal, tick);
    sender.Every200(&item);  // slot 0, 200, ...
    sender.Stop();
    Run(300);
    EXPECT_TRUE(item.ticks.empty());
    sender.Start();
    Run(1);
    // While stopped, the ring reaches slot 0 on tick 200 and waits there without sending. Tick
    // 301, the first after Start, sends it.
    EXPECT_EQ(item.ticks, (std::vector<int>{301})) << "the ring halted on the filled slot";
}

}  // namespace

}  // namespace qx::toolkit
