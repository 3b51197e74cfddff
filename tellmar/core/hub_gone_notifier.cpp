/*
 * Reports once that the hub has gone. Check treats a missing connection, a failed one or one that
 * has seen the hub's end as gone, and the atomic exchange lets only the first finder, the tick or
 * the window thread, call the sink. WhyNotTaken first has the connection look at the hub's slot,
 * then maps the connection's state to the reason a line was not sent.
 */
#include "tellmar/core/hub_gone_notifier.h"

#include <utility>

#include "tellmar/core/terminal_text.h"
#include "toolkit/link/hub_connection.h"

namespace qx::tellmar {

using qx::toolkit::HubConnection;

}  // namespace qx::tellmar

namespace qx::tellmar {

HubGoneNotifier::HubGoneNotifier(HubConnection* hub, GoneSink gone)
    : QXParser(hub), hub_(hub), goneSink_(std::move(gone)) {}

bool HubGoneNotifier::Check() {
    if (gone_.load()) {
        return true;
    }
    const bool gone =
        hub_ == nullptr || hub_->state() == HubConnection::kFailed || hub_->hub_gone();
    if (!gone) {
        return false;
    }
    // The tick and the window may find it at once; one of them says it.
    if (!gone_.exchange(true) && goneSink_) {
        goneSink_();
    }
    return true;
}

std::string HubGoneNotifier::WhyNotTaken() {
    if (hub_ != nullptr) {
        hub_->LookAtHubNow();
    }
    // Check returns true for a null hub_, so the switch below never dereferences it.
    if (Check()) {
        return kHubNotRunning;
    }
    switch (hub_->state()) {
        case HubConnection::kInitial:
        case HubConnection::kRegistered:
            return kHubNotYetConnected;
        case HubConnection::kClosed:
            return kHubClosed;
        // Any other state, a connected one among them, means the hub itself refused the line.
        default:
            return kHubRefusedLine;
    }
}

}  // namespace qx::tellmar
