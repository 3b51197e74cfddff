// The Connect commands against adapters that answer late or not at all: the
// adapter's open runs beside the window, which keeps answering, and what the
// window says afterwards is how the open really ended.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "hub/adapters/tests/adapter_fixture.h"
#include "hub/app/quexarion_dlg.h"
#include "hub/app/tests/main_window_fixture.h"
#include "tests/kit/wait.h"

namespace qx::hub {

namespace {

using namespace std::chrono_literals;
using qx::kit::ScopedEnv;
using Window = CQuexarionDlg;
using Clock = std::chrono::steady_clock;

// A USB-CAN adapter that is ready at once and answers every command
// `delay` late (never, when `silent`).
class LateUsbCan {
  public:
    LateUsbCan(std::chrono::milliseconds delay, bool silent) : delay_(delay) {
        device_.SetAnswer([this, silent](const std::string& payload) {
            if (!silent) {
                Later(ScriptedUsbCan::Ready(payload));
            }
            return std::string();
        });
        sender_ = std::thread([this] { Send(); });
    }
    ~LateUsbCan() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ending_ = true;
        }
        wake_.notify_all();
        sender_.join();
    }
    std::string FtdiEntry() const { return device_.FtdiEntry(); }

  private:
    void Later(std::string bytes) {
        if (bytes.empty()) {
            return;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        due_.push_back({Clock::now() + delay_, std::move(bytes)});
        wake_.notify_all();
    }
    void Send() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!ending_) {
            if (due_.empty()) {
                wake_.wait(lock);
                continue;
            }
            if (wake_.wait_until(lock, due_.front().first) == std::cv_status::no_timeout) {
                continue;
            }
            std::string bytes = std::move(due_.front().second);
            due_.pop_front();
            lock.unlock();
            device_.Send(bytes);
            lock.lock();
        }
    }

    const std::chrono::milliseconds delay_;
    ScriptedUsbCan device_{"LATE0001"};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::pair<Clock::time_point, std::string>> due_;
    bool ending_ = false;
    std::thread sender_;
};

class ConnectTest : public MainWindowTest {
  protected:
    // "&USB", then the window's event loop until the open has ended; the
    // longest the window went without running its event loop meanwhile.
    std::chrono::milliseconds ConnectAndWatch() {
        QElapsedTimer command;
        command.start();
        window->OnCommand(Window::kUsb);
        std::chrono::milliseconds longest(command.elapsed());
        QElapsedTimer gap;
        gap.start();
        QTimer beat;
        QObject::connect(&beat, &QTimer::timeout, [&] {
            longest = std::max(longest, std::chrono::milliseconds(gap.restart()));
        });
        beat.start(10);
        EXPECT_TRUE(OpenEnded(20s));
        return longest;
    }
};

TEST_F(ConnectTest, ASlowAdapterNeverHoldsTheWindowAndEndsOpenWithoutABox) {
    LateUsbCan adapter(1500ms, false);
    ScopedEnv devices("QX_FTDI_DEVICES", adapter.FtdiEntry());
    Open();
    const std::chrono::milliseconds longest = ConnectAndWatch();
    // Each answer takes 1.5 s: the open takes seconds, the window never
    // waits for one.
    EXPECT_LT(longest, qx::kit::Patient(100ms)) << "the window waited on the adapter";
    EXPECT_EQ(&context->currentConduit(), &context->apoxConduit());
    EXPECT_EQ(context->apoxConduit().GetState(), kConduitOpen);
    QTest::qWait(100);  // boxes are shown from the event loop
    EXPECT_TRUE(dialogs.boxes.empty()) << dialogs.boxes[0].text;
}

TEST_F(ConnectTest, ABitRateChangeReopensASlowAdapterBesideTheWindow) {
    LateUsbCan adapter(1500ms, false);
    ScopedEnv devices("QX_FTDI_DEVICES", adapter.FtdiEntry());
    Open();
    ConnectAndWatch();
    ASSERT_EQ(context->apoxConduit().GetState(), kConduitOpen);
    QElapsedTimer command;
    command.start();
    window->OnCommand(Window::kDataRate500);
    EXPECT_LT(command.elapsed(), qx::kit::Patient(100ms).count()) << "the window reopened in line";
    EXPECT_TRUE(window->Opening());
    ASSERT_TRUE(OpenEnded(20s));
    EXPECT_EQ(&context->currentConduit(), &context->apoxConduit());
    EXPECT_EQ(context->apoxConduit().GetState(), kConduitOpen);
    // Asked first; said once the reopen has ended.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return dialogs.boxes.size() >= 2; }, qx::kit::PatientMs(5000)));
    EXPECT_EQ(dialogs.boxes[0].caption, "Data Rate");
    EXPECT_EQ(dialogs.boxes[1].text, "The adapter runs at 500 kbps J1939 \"Green Plug\" now.");
    QTest::qWait(100);
    EXPECT_EQ(dialogs.boxes.size(), 2u) << dialogs.boxes.back().text;
}

TEST_F(ConnectTest, ASilentAdapterIsSaidOnlyOnceItsOpenHasEnded) {
    LateUsbCan adapter(0ms, true);
    ScopedEnv devices("QX_FTDI_DEVICES", adapter.FtdiEntry());
    Open();
    window->OnCommand(Window::kUsb);
    EXPECT_TRUE(window->Opening());
    EXPECT_TRUE(dialogs.boxes.empty()) << "said before the open ended";
    ASSERT_TRUE(OpenEnded(20s));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return dialogs.boxes.size() >= 2; }, qx::kit::PatientMs(5000)));
    EXPECT_EQ(dialogs.boxes[0].text, "Tool Not Responding.");
    EXPECT_EQ(dialogs.boxes[0].caption, "USB Error");
    EXPECT_EQ(&context->currentConduit(), &context->nullConduit());
    EXPECT_EQ(context->apoxConduit().GetState(), kConduitFailed);
}

}  // namespace

}  // namespace qx::hub
