#include "toolkit/model/target_watch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model_fixture.h"
#include "toolkit/framework/hub_connection.h"
#include "toolkit/model/datum_kinds.h"

namespace qx::toolkit {

namespace {

class TargetQuietWatchTest : public ::testing::Test {
  protected:
    ModelGlobals g;
};

// Each line names the bound its rule waited.
TEST(TargetQuietWatchNotices, NameTheBoundTheyWaited) {
    struct Case {
        std::string line;
        std::uint64_t bound_ms;
    };
    const Case cases[] = {
        {TargetQuietWatch::kQuietLine, TargetQuietWatch::kQuietMs},
        {TargetQuietWatch::kAdapterLine, ModuleSession::kBusQuietMs},
    };
    for (const Case& c : cases) {
        EXPECT_NE(c.line.find("for " + std::to_string(c.bound_ms / 1000) + " s"), std::string::npos)
            << c.line;
    }
    EXPECT_EQ(std::string(TargetQuietWatch::kQuietLine),
              "WARNING  The target has sent nothing for 5 s.");
    EXPECT_EQ(std::string(TargetQuietWatch::kAdapterLine),
              "WARNING  No node has sent anything for 10 s: the adapter of Quexarion is "
              "unplugged, or the bus is down.");
}

TEST_F(TargetQuietWatchTest, SaysWhenTheTargetWentQuietAndWhenItIsBack) {
    TargetQuietWatch watch;
    struct Step {
        std::uint64_t ms;
        std::uint64_t heard;
        const char* line;  // nullptr: nothing to say
    };
    const Step steps[] = {
        // Nothing asked of it here: two of RV-C's slowest periods.
        {0, 0, nullptr},
        {9999, 0, nullptr},
        {10000, 0, TargetQuietWatch::kQuietLine},
        {12000, 0, nullptr},
        {12500, 3, TargetQuietWatch::kBackLine},
        {14000, 3, nullptr},
        {14400, 9, nullptr},
        {24399, 9, nullptr},
        {24400, 9, TargetQuietWatch::kQuietLine},
        {30000, 9, nullptr},
    };
    for (const Step& step : steps) {
        const std::optional<std::string> said = watch.Step(step.ms, step.heard);
        EXPECT_EQ(said.value_or("-"), step.line ? step.line : "-") << step.ms;
    }
    EXPECT_TRUE(watch.quiet());

    // In the window: going quiet forgets what the target showed.
    DatumByte shown("Shown", 0, nullptr, g.makers->VmDecByte);
    g.master.AddReceiver(&shown);
    shown.SetValueBuffer(std::vector<std::uint8_t>{7});
    TargetQuietWatch window;
    EXPECT_FALSE(window.Watch(0, g.master));
    EXPECT_EQ(shown.FormatValue(), "7");
    EXPECT_EQ(window.Watch(10000, g.master).value_or("-"), TargetQuietWatch::kQuietLine);
    EXPECT_EQ(shown.FormatValue(), "N/D");
    EXPECT_EQ(shown.state().why(), NotCurrent::kNeverHeard) << "nothing heard since the start";
}

// A hub that has gone is said once, whatever the target did before, and
// the silence that follows from it is never said as the target's.
TEST_F(TargetQuietWatchTest, AGoneHubIsSaidOnceAndNeverTakenForAQuietTarget) {
    struct Step {
        std::uint64_t ms;
        std::uint64_t heard;
        bool hub_gone;
        const char* line;  // nullptr: nothing to say
    };
    struct Case {
        const char* what;
        bool silence_counts;
        std::vector<Step> steps;
    };
    const char* const gone = kHubGoneNotice;
    const Case cases[] = {
        {"the hub goes while the target is heard",
         true,
         {{0, 0, false, nullptr},
          {2000, 4, false, nullptr},
          {3000, 4, true, gone},
          {9000, 4, true, nullptr},
          {12000, 9, true, nullptr}}},
        {"the target was quiet before",
         true,
         {{0, 0, false, nullptr},
          {10000, 0, false, TargetQuietWatch::kQuietLine},
          {11000, 0, true, gone},
          {20000, 0, true, nullptr}}},
        {"no target: silence says nothing, the hub's going does",
         false,
         {{0, 0, false, nullptr}, {10000, 0, false, nullptr}, {11000, 0, true, gone}}},
    };
    for (const Case& c : cases) {
        TargetQuietWatch watch;
        for (const Step& step : c.steps) {
            const auto said = watch.Step(step.ms, step.heard, step.hub_gone, c.silence_counts);
            EXPECT_EQ(said.value_or("-"), step.line ? step.line : "-") << c.what << " " << step.ms;
        }
        EXPECT_TRUE(watch.hub_gone()) << c.what;
        EXPECT_FALSE(watch.quiet()) << c.what;
        EXPECT_TRUE(watch.stale()) << c.what;
    }
}

// In the window, on the hub connection's word: what the target showed is
// forgotten when the hub goes.
TEST_F(TargetQuietWatchTest, AGoneHubForgetsWhatTheTargetShowed) {
    auto fake = std::make_unique<FakeHub>();
    HubConnection::Options manual;
    manual.start_worker = false;
    HubConnection hub(g.globals, "TESTTOOL", manual);
    fake->Next();
    fake->Send(hub.module_name(), mailslot::EncodeClientRegistered(1));
    hub.Poll();
    g.globals.hub = &hub;
    DatumByte shown("Shown", 0, nullptr, g.makers->VmDecByte);
    g.master.AddReceiver(&shown);
    shown.SetValueBuffer(std::vector<std::uint8_t>{7});
    TargetQuietWatch window;
    EXPECT_FALSE(window.Watch(0, g.master));
    fake.reset();
    const std::vector<std::uint8_t> frame = {0x01, 0xF9, 0, 0, 0, 0, 6, 0, 0};
    EXPECT_FALSE(hub.WriteMessage(frame));
    ASSERT_TRUE(hub.hub_gone());
    EXPECT_EQ(window.Watch(1000, g.master).value_or("-"), kHubGoneNotice);
    EXPECT_EQ(shown.FormatValue(), "N/D");
    g.globals.hub = nullptr;
}

// Where only what the target keeps sending is forgotten: an item heard at
// two moments goes, one heard once (a one-off answer, or one frame's
// burst) stays, unless the tool polls it; either way the quiet counts as
// the last invalidation.
TEST_F(TargetQuietWatchTest, AQuietTargetForgetsWhatItKeptSending) {
    struct Case {
        const char* what;
        std::vector<std::int32_t> heard_at;  // heartbeats of its frames
        bool polled;
        const char* shown;
    };
    const Case cases[] = {
        {"periodic", {100, 104, 108}, false, "N/D"},
        {"once", {100}, false, "7"},
        {"one burst", {100, 100, 100}, false, "7"},
        {"polled, once", {100}, true, "N/D"},
    };
    for (const Case& c : cases) {
        DatumByte item("Item", 0, nullptr, g.makers->VmDecByte);
        g.master.AddReceiver(&item);
        if (c.polled) {
            item.SetPolled();
        }
        for (const std::int32_t heartbeat : c.heard_at) {
            g.globals.heartbeat = heartbeat;
            item.OnFrame(FrameRecord(CookedRecord(0x1FFB7, 1, {7})));
        }
        TargetQuietWatch window;
        window.Watch(0, g.master, TargetQuietWatch::Forget::kRefreshing);
        const std::uint64_t heard = g.master.heard();
        EXPECT_EQ(
            window.Watch(10000, g.master, TargetQuietWatch::Forget::kRefreshing).value_or("-"),
            TargetQuietWatch::kQuietLine)
            << c.what;
        EXPECT_EQ(item.FormatValue(), c.shown) << c.what;
        EXPECT_EQ(g.master.last_invalidation().heard, heard) << c.what;
    }
}

}  // namespace

}  // namespace qx::toolkit
