// An adapter's open beside the window thread: its boxes are held until it
// has ended, and its outcome is taken once.
#include "hub/core/adapter_open.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "hub/adapters/tests/adapter_fixture.h"
#include "tests/kit/wait.h"

namespace qx::hub {

namespace {

using namespace std::chrono_literals;

// An adapter conduit whose open waits until the test lets it end, and says
// a box on the way.
class GatedConduit : public Conduit {
  public:
    GatedConduit(FrameIntake& intake, qx::platform::SettingsStore& settings,
                 qx::platform::MessageNotifier& notifier)
        : Conduit(intake, settings), notifier_(notifier) {}

    bool Open() override { return Run(false); }
    bool Reopen() override { return Run(true); }

    std::atomic<bool> release{false};
    std::atomic<bool> succeed{true};
    std::atomic<int> reopens{0};

  private:
    bool Run(bool reopen) {
        reopens += reopen ? 1 : 0;
        notifier_.ShowMessage({.caption = "USB Error", .text = "said on the way"});
        while (!release.load()) {
            std::this_thread::sleep_for(1ms);
        }
        return succeed.load();
    }
    qx::platform::MessageNotifier& notifier_;
};

class AdapterOpenTest : public AdapterTest {
  protected:
    RecordingNotifier shown;
    DeferringNotifier deferring{shown};
    GatedConduit conduit{*manager, settings.store(), deferring};
};

TEST_F(AdapterOpenTest, BoxesWaitForTheEndAndTheOutcomeIsTakenOnce) {
    auto open = std::make_unique<AdapterOpen>(deferring);
    ASSERT_TRUE(open->Start(conduit, false));
    EXPECT_TRUE(open->running());
    EXPECT_FALSE(open->Start(conduit, true)) << "a second open while one runs";
    EXPECT_FALSE(open->TakeOutcome());
    EXPECT_TRUE(shown.Take().empty()) << "a box said before the open ended";

    conduit.release = true;
    std::optional<AdapterOpen::Outcome> outcome;
    ASSERT_TRUE(qx::kit::WaitUntil([&] { return (outcome = open->TakeOutcome()).has_value(); },
                                   qx::kit::Patient(5s)));
    EXPECT_EQ(outcome->conduit, &conduit);
    EXPECT_TRUE(outcome->opened);
    EXPECT_FALSE(outcome->reopen);
    ASSERT_EQ(outcome->boxes.size(), 1u);
    EXPECT_EQ(outcome->boxes[0].text, "said on the way");
    EXPECT_FALSE(open->running());
    EXPECT_FALSE(open->TakeOutcome()) << "taken once";
    EXPECT_TRUE(shown.Take().empty());

    // With no open beside the window, a box is shown at once.
    deferring.ShowMessage({.caption = "USB Error", .text = "at once"});
    EXPECT_EQ(shown.Take().size(), 1u);

    // A failed reopen; the window goes while it runs: the open is waited for.
    conduit.release = false;
    conduit.succeed = false;
    ASSERT_TRUE(open->Start(conduit, true));
    std::thread late([&] {
        std::this_thread::sleep_for(20ms);
        conduit.release = true;
    });
    open.reset();
    late.join();
    EXPECT_EQ(conduit.reopens.load(), 1);
    deferring.ShowMessage({.caption = "USB Error", .text = "after"});
    EXPECT_EQ(shown.Take().size(), 1u) << "boxes are held only while an open runs";
}

}  // namespace

}  // namespace qx::hub
