#include "toolkit/model/target_watch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model_fixture.h"
#include "toolkit/framework/hub_connection.h"
#include "toolkit/model/datum_kinds.h"

namespace qx::toolkit {

namespace {

class TargetQuietWatchTest : public ::testing::Test {
  protected:
    // The window's step at `now_ms` once `heard` of the target's frames have
    // been counted: its last line, "-" when it says nothing.
    std::string Said(TargetQuietWatch& watch, std::uint64_t now_ms, std::uint64_t heard,
                     bool listening = true) {
        while (g.master.heard() < heard) {
            g.master.CountUpdate();
        }
        const std::vector<std::string> lines =
            watch.Follow(now_ms, g.master, TargetQuietWatch::Forget::kEverything, listening);
        return lines.empty() ? "-" : lines.back();
    }
    // Shows `item` as the target reported it (7), then starts `window`; what
    // the target had sent by then.
    std::uint64_t ShowAndStart(DatumByte& item, TargetQuietWatch& window) {
        g.master.AddReceiver(&item);
        item.SetValueBuffer(std::vector<std::uint8_t>{7});
        const std::uint64_t heard = g.master.heard();
        EXPECT_EQ(Said(window, 0, heard), "-");
        EXPECT_EQ(item.FormatValue(), "7");
        return heard;
    }

    ModelGlobals g;
};

// The program's connection to a stand-in hub that the test can end.
struct ServedProgram {
    explicit ServedProgram(ModelGlobals& model) : g(model) {
        fake->Next();
        fake->Send(hub.module_name(), mailslot::EncodeClientRegistered(1));
        hub.Poll();
        g.globals.hub = &hub;
    }
    ~ServedProgram() { g.globals.hub = nullptr; }
    ServedProgram(const ServedProgram&) = delete;
    ServedProgram& operator=(const ServedProgram&) = delete;

    // The hub ends: the program's next write finds it gone.
    void EndHub() {
        fake.reset();
        EXPECT_FALSE(hub.Send({.dgn = 0, .priority = 6, .source = 0xF9}));
        EXPECT_TRUE(hub.hub_gone());
    }

    static HubConnection::Options Manual() {
        HubConnection::Options manual;
        manual.start_worker = false;
        return manual;
    }

    ModelGlobals& g;
    std::unique_ptr<FakeHub> fake = std::make_unique<FakeHub>();
    HubConnection hub{g.globals, "TESTTOOL", Manual()};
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
    // Going quiet forgets what the target showed.
    DatumByte shown("Shown", 0, nullptr, g.makers->VmDecByte);
    TargetQuietWatch window;
    const std::uint64_t heard = ShowAndStart(shown, window);
    EXPECT_EQ(Said(window, 10000, heard), TargetQuietWatch::kQuietLine);
    EXPECT_EQ(shown.FormatValue(), "N/D");
    EXPECT_EQ(shown.state().why(), NotCurrent::kNeverHeard) << "nothing heard since the start";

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
        EXPECT_EQ(Said(watch, step.ms, heard + step.heard), step.line ? step.line : "-") << step.ms;
    }
    EXPECT_TRUE(watch.quiet());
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
        ServedProgram program(g);
        TargetQuietWatch watch;
        const std::uint64_t before = g.master.heard();
        for (const Step& step : c.steps) {
            if (step.hub_gone && program.fake) {
                program.EndHub();
            }
            EXPECT_EQ(Said(watch, step.ms, before + step.heard, c.silence_counts),
                      step.line ? step.line : "-")
                << c.what << " " << step.ms;
        }
        EXPECT_TRUE(watch.hub_gone()) << c.what;
        EXPECT_FALSE(watch.quiet()) << c.what;
        EXPECT_TRUE(watch.stale()) << c.what;
    }
}

// In the window, on the hub connection's word: what the target showed is
// forgotten when the hub goes.
TEST_F(TargetQuietWatchTest, AGoneHubForgetsWhatTheTargetShowed) {
    ServedProgram program(g);
    DatumByte shown("Shown", 0, nullptr, g.makers->VmDecByte);
    TargetQuietWatch window;
    const std::uint64_t heard = ShowAndStart(shown, window);
    program.EndHub();
    ASSERT_TRUE(program.hub.hub_gone());
    EXPECT_EQ(Said(window, 1000, heard), kHubGoneNotice);
    EXPECT_EQ(shown.FormatValue(), "N/D");
}

// The hub's adapter lost and a second vehicle connected between two steps:
// the hub tells a new epoch with the link as it was. The old module's value
// is forgotten at once, nothing is blamed on the new one, and everything
// read from now on is the new vehicle's.
TEST_F(TargetQuietWatchTest, ANewLinkEpochForgetsTheOldVehiclesValues) {
    ServedProgram program(g);
    DatumByte shown("Shown", 0, nullptr, g.makers->VmDecByte);
    TargetQuietWatch window;
    program.fake->Send(program.hub.module_name(), mailslot::EncodeHubState({.epoch = 3}));
    program.hub.Poll();
    const std::uint64_t heard = ShowAndStart(shown, window);
    EXPECT_EQ(Said(window, 500, heard), "-");
    EXPECT_EQ(shown.FormatValue(), "7") << "the epoch the program started in is no change";
    const std::uint64_t losses = g.globals.link_losses.load();

    program.fake->Send(program.hub.module_name(), mailslot::EncodeHubState({.epoch = 5}));
    program.hub.Poll();
    EXPECT_EQ(program.hub.hub_epoch(), 5u);
    EXPECT_EQ(Said(window, 3500, heard), "-") << "no module is blamed for a return";
    EXPECT_EQ(shown.FormatValue(), "N/D");
    EXPECT_EQ(g.globals.link_losses.load(), losses + 1) << "writes under way end";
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
        window.Follow(0, g.master, TargetQuietWatch::Forget::kRefreshing);
        const std::uint64_t heard = g.master.heard();
        EXPECT_EQ(window.Follow(10000, g.master, TargetQuietWatch::Forget::kRefreshing),
                  std::vector<std::string>{TargetQuietWatch::kQuietLine})
            << c.what;
        EXPECT_EQ(item.FormatValue(), c.shown) << c.what;
        EXPECT_EQ(g.master.last_invalidation().heard, heard) << c.what;
    }
}

}  // namespace

}  // namespace qx::toolkit
