#include "tellmar/core/node_session.h"

#include <optional>
#include <utility>

#include "tellmar/core/terminal_text.h"
#include "toolkit/framework/hub_connection.h"
#include "toolkit/framework/target_record.h"
#include "toolkit/framework/tool_globals.h"
#include "toolkit/link/hub_watch.h"

namespace qx::tellmar {

using qx::toolkit::HubConnection;

std::string LinesHeldLine(const std::string& why) {
    return "(" + why + ": lines are not sent)";
}

NodeSession::NodeSession(HubConnection* hub, GoneSink gone, NodeSink node)
    : QXParser(hub),
      hub_(hub),
      goneSink_(std::move(gone)),
      nodeSink_(std::move(node)),
      session_({kNodeQuietLine, kBusQuietLine, kNodeRestartLine, kNodeBackLine,
                qx::toolkit::kHubGoneNotice}) {}

void NodeSession::OnTick() {
    if (Check() || !nodeSink_ || hub_ == nullptr) {
        return;
    }
    // What the hub does with lines, said when it changes, so that the
    // technician knows before typing.
    const std::optional<rvc::HubState> state = hub_->hub_state();
    if (std::string held = state ? qx::toolkit::HubHoldsFrames(*state) : std::string();
        held != held_) {
        nodeSink_(held.empty() ? std::string(kLinesGoAgainLine) : LinesHeldLine(held));
        held_ = std::move(held);
    }
    qx::toolkit::ToolGlobals& g = qx::toolkit::Globals();
    qx::toolkit::ModuleSession::Heard heard;
    heard.module = hub_->target_frames();
    heard.others = hub_->other_frames();
    heard.restarts = hub_->target_restarts();
    // Without a target the terminal listens to no one node.
    heard.listening = !qx::toolkit::NoTargetRuleHolds(g);
    session_.SetHubCause(qx::toolkit::HubHearsNothing(hub_->hub_state()));
    // A return is not the node's silence: its watch starts again with it.
    session_.SetHubEpoch(hub_->hub_epoch());
    for (const auto& said : session_.Step(g.clock->MonotonicMs(), heard)) {
        if (!said.line.empty()) {
            nodeSink_(said.line);
        }
    }
    node_live_.store(session_.live());
}

bool NodeSession::Check() {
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

std::string NodeSession::WhyNotTaken() {
    if (hub_ != nullptr) {
        hub_->LookAtHubNow();
    }
    if (Check()) {
        return kHubNotRunning;
    }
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

}  // namespace qx::tellmar
