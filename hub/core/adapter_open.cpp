/*
 * Runs a conduit's Open or Reopen on a thread of its own while the window thread keeps going.
 * Start sets the notifier to hold boxes, and the thread stores the open's result before it sets
 * `ended_`. The window then polls TakeOutcome, which joins the thread, stops the holding and
 * returns the result with the boxes held meanwhile. A non-null `conduit_` marks an open as
 * running.
 */
#include "hub/core/adapter_open.h"

#include <utility>

namespace qx::hub {

void DeferringNotifier::ShowMessage(const qx::platform::OkBox& box) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (hold_) {
            held_.push_back(box);
            return;
        }
    }
    // Called after the lock is released, so the wrapped notifier never runs under `mutex_`.
    shown_.ShowMessage(box);
}

void DeferringNotifier::Hold(bool hold) {
    std::lock_guard<std::mutex> lock(mutex_);
    hold_ = hold;
}

std::vector<qx::platform::OkBox> DeferringNotifier::TakeHeld() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Leaves `held_` empty, so each held box is taken only once.
    return std::exchange(held_, {});
}

AdapterOpen::~AdapterOpen() {
    Join();
    notifier_.Hold(false);
}

void AdapterOpen::Join() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool AdapterOpen::Start(Conduit& conduit, bool reopen) {
    if (running()) {
        return false;
    }
    Join();
    conduit_ = &conduit;
    reopen_ = reopen;
    ended_.store(false);
    opened_.store(false);
    notifier_.Hold(true);
    thread_ = std::thread([this, &conduit, reopen] {
        opened_.store(reopen ? conduit.Reopen() : conduit.Open());
        // Stored after `opened_`, so once TakeOutcome sees `ended_` true, `opened_` already holds
        // the open's result.
        ended_.store(true);
    });
    return true;
}

std::optional<AdapterOpen::Outcome> AdapterOpen::TakeOutcome() {
    if (!running() || !ended_.load()) {
        return std::nullopt;
    }
    Join();
    // Boxes said from here on show at once; those held during the open go back in the Outcome, in
    // order.
    notifier_.Hold(false);
    Outcome outcome{conduit_, reopen_, opened_.load(), notifier_.TakeHeld()};
    // Makes running() false, so a second call returns nullopt.
    conduit_ = nullptr;
    return outcome;
}

}  // namespace qx::hub
