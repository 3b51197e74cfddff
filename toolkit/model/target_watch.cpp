#include "toolkit/model/target_watch.h"

#include "toolkit/framework/hub_connection.h"
#include "toolkit/framework/target_record.h"
#include "toolkit/framework/tool_globals.h"
#include "toolkit/link/hub_watch.h"
#include "toolkit/model/master_parser.h"

namespace qx::toolkit {

TargetQuietWatch::TargetQuietWatch()
    : session_({kQuietLine, kAdapterLine, kRestartLine, kBackLine, kHubGoneNotice}, kQuietMs) {}

std::string TargetQuietWatch::TitleNote(bool quiet, std::size_t no_data) {
    if (quiet) {
        return "  [no data from the target]";
    }
    if (no_data == 0) {
        return {};
    }
    return "  [no data from the target for " + std::to_string(no_data) +
           (no_data == 1 ? " value]" : " values]");
}

std::vector<std::string> TargetQuietWatch::Follow(std::uint64_t now_ms, QXMasterParser& master,
                                                  Forget what, bool listening) {
    ToolGlobals& g = Globals();
    ModuleSession::Heard counts;
    // The items' updates, and whatever else the target sent (a program
    // whose items take none of its frames still hears it).
    counts.module = master.heard();
    if (g.hub != nullptr) {
        counts.module += g.hub->target_frames();
        counts.others = g.hub->other_frames();
        counts.polls = g.hub->target_polls();
        counts.restarts = g.hub->target_restarts();
        counts.hub_gone = g.hub->hub_gone();
        session_.SetHubCause(HubHearsNothing(g.hub->hub_state()));
        session_.SetHubHolds(HubMutes(g.hub->hub_state()));
        session_.SetHubEpoch(g.hub->hub_epoch());
    }
    counts.listening = listening && !NoTargetRuleHolds(g);
    std::vector<std::string> lines;
    for (ModuleSession::Said& said : session_.Step(now_ms, counts)) {
        using Change = ModuleSession::Change;
        // A restart was met by the master parser where the claim arrived.
        if (said.change == Change::kNewLink) {
            // The link changed under the program, perhaps onto another
            // vehicle: no value the module sent before is its value now.
            auto lock = LockModel();
            master.InvalidateAll(said.why);
        } else if (said.change == Change::kLost || said.change == Change::kHubGone) {
            auto lock = LockModel();
            if (what == Forget::kEverything) {
                master.InvalidateAll(said.why);
            } else {
                master.InvalidateRefreshing(said.why);
            }
        }
        if (!said.line.empty()) {
            lines.push_back(std::move(said.line));
        }
    }
    g.module_blamable.store(session_.blames_module());
    g.link_loss.store(session_.link_lost() ? session_.loss() : LinkLoss::kNone);
    g.link_losses.store(session_.link_losses());
    return lines;
}

}  // namespace qx::toolkit
