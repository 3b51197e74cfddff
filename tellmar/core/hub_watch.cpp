/*
 * Decides once whether the hub this terminal registered with has gone. A failed or missing
 * connection, a slot nobody listens on, or a slot read by a process other than the first one seen
 * each counts as gone. Check records that verdict in an atomic flag under the lock, then calls the
 * gone sink. WhyNotTaken runs Check before it maps the connection's state to a message.
 */
#include "tellmar/core/hub_watch.h"

#include <utility>

#include "platform/mailslot.h"
#include "rvc/mailslot_protocol.h"
#include "tellmar/core/terminal_text.h"
#include "toolkit/link/hub_connection.h"

using qx::toolkit::HubConnection;

namespace tellmar {

HubWatch::HubWatch(HubConnection* hub, GoneSink gone, Looker looker)
    : QXParser(hub), hub_(hub), goneSink_(std::move(gone)), looker_(std::move(looker)) {}

HubWatch::Look HubWatch::LookAtHubSlot() {
    qx::platform::SlotError error = qx::platform::SlotError::None;
    // Opening the slot shows whether a reader exists; of the errors, only NotFound means nobody
    // listens.
    auto slot = qx::platform::MailslotWriter::Open(mailslot::kServerSlotName, &error);
    if (slot == nullptr) {
        // A reader too busy to take the connection is still there.
        return {.listening = error != qx::platform::SlotError::NotFound, .process = {}};
    }
    return {.listening = true, .process = slot->ReaderProcess()};
}

bool HubWatch::Check() {
    if (gone_.load()) {
        return true;
    }
    {
        std::lock_guard lock(mutex_);
        // Tested again under the lock, so a thread that waited while another found the hub gone
        // returns here and the sink is called only once.
        if (gone_.load()) {
            return true;
        }
        const int state = hub_ != nullptr ? hub_->state() : HubConnection::kFailed;
        bool gone = state == HubConnection::kFailed;
        if (!gone) {
            const Look look = looker_();
            if (!look.listening) {
                gone = true;
            } else if (look.process) {
                // The first process seen becomes the reference, so a later look that finds, say,
                // 1350 where 1200 was seen means another hub.
                if (!hubProcess_) {
                    hubProcess_ = look.process;
                }
                gone = *look.process != *hubProcess_;
            }
        }
        if (!gone) {
            return false;
        }
        gone_.store(true);
    }
    // Called after the lock is released, so a sink that calls Check again does not block on it.
    if (goneSink_) {
        goneSink_();
    }
    return true;
}

std::string HubWatch::WhyNotTaken() {
    if (Check()) {
        return kHubNotRunning;
    }
    // Reached only when Check found the hub present, which needs a non-null hub_.
    switch (hub_->state()) {
        case HubConnection::kInitial:
        case HubConnection::kRegistered:
            return kHubNotYetConnected;
        case HubConnection::kClosed:
            return kHubClosed;
        default:
            return kHubRefusedLine;
    }
}

}  // namespace tellmar
