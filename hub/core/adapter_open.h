// An adapter's open beside the window thread: the search, the start-up
// exchange and the adapter's answers take seconds when an adapter is slow,
// and the window keeps answering meanwhile. The window starts the open,
// looks for its end on its timer, then makes the conduit current when it
// opened and shows the boxes the open said, only once it is known how it
// ended.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "hub/adapters/conduit.h"
#include "platform/message_notifier.h"

namespace qx::hub {

// The adapter conduits' boxes: shown at once, except while an open runs on a
// thread of its own, when they are held for the window to show afterwards.
class DeferringNotifier final : public qx::platform::MessageNotifier {
  public:
    explicit DeferringNotifier(qx::platform::MessageNotifier& shown) : shown_(shown) {}

    void ShowMessage(const qx::platform::OkBox& box) override;
    void Hold(bool hold);
    std::vector<qx::platform::OkBox> TakeHeld();

  private:
    qx::platform::MessageNotifier& shown_;
    std::mutex mutex_;
    bool hold_ = false;
    std::vector<qx::platform::OkBox> held_;
};

class AdapterOpen {
  public:
    struct Outcome {
        Conduit* conduit = nullptr;
        bool reopen = false;
        bool opened = false;
        std::vector<qx::platform::OkBox> boxes;  // what the open said, in order
    };

    explicit AdapterOpen(DeferringNotifier& notifier) : notifier_(notifier) {}
    // Waits for an open under way: it ends within its own bounds.
    ~AdapterOpen();

    AdapterOpen(const AdapterOpen&) = delete;
    AdapterOpen& operator=(const AdapterOpen&) = delete;

    // Runs `conduit`'s open (or reopen) on a thread of its own. False when
    // an open runs already. Window thread.
    bool Start(Conduit& conduit, bool reopen);
    // While true, nothing but the open touches the conduit's session: the
    // window takes no Connect or bit-rate command.
    bool running() const { return conduit_ != nullptr; }
    // Once the open has ended: how (once). Window thread.
    std::optional<Outcome> TakeOutcome();

  private:
    void Join();

    DeferringNotifier& notifier_;
    std::thread thread_;
    Conduit* conduit_ = nullptr;  // window thread only
    bool reopen_ = false;
    std::atomic<bool> ended_{false};
    std::atomic<bool> opened_{false};
};

}  // namespace qx::hub
