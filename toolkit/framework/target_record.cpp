#include "toolkit/framework/target_record.h"

#include <array>
#include <utility>

#include "platform/text.h"
#include "rvc/j1939.h"
#include "toolkit/framework/hub_connection.h"
#include "toolkit/framework/tool_globals.h"

namespace qx::toolkit {

namespace {

constexpr std::array<std::uint8_t, 256> MakeByteConstants() {
    std::array<std::uint8_t, 256> table{};
    for (int v = 0; v < 256; ++v) {
        table[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(v);
    }
    return table;
}

}  // namespace

const std::array<std::uint8_t, 256> ByteConstants = MakeByteConstants();
const std::uint32_t kOwnDgn0EF = 0x0EF00u | kOwnAddress;
const std::uint32_t kOwnDgn17E = 0x17E00u | kOwnAddress;
const std::uint32_t kOwnDgn17B = 0x17B00u | kOwnAddress;

TargetRecord::TargetRecord(std::uint8_t a)
    : address(a),
      dgn_0ef(0x0EF00u | a),
      dgn_17f(0x17F00u | a),
      dgn_17e(0x17E00u | a),
      dgn_17d(0x17D00u | a),
      dgn_17c(0x17C00u | a),
      dgn_17b(0x17B00u | a),
      dgn_0ea(0x0EA00u | a) {}

std::uint32_t* TargetRecord::MemberFor(std::uint32_t dgn_bits) {
    return const_cast<std::uint32_t*>(std::as_const(*this).MemberFor(dgn_bits));
}

const std::uint32_t* TargetRecord::MemberFor(std::uint32_t dgn_bits) const {
    switch (dgn_bits) {
        case 0x0EF00:
            return &dgn_0ef;
        case 0x17F00:
            return &dgn_17f;
        case 0x17E00:
            return &dgn_17e;
        case 0x17D00:
            return &dgn_17d;
        case 0x17C00:
            return &dgn_17c;
        case 0x17B00:
            return &dgn_17b;
        case 0x0EA00:
            return &dgn_0ea;
        default:
            return nullptr;
    }
}

bool TargetRecord::Holds(const std::uint32_t* ref) const {
    return ref == &dgn_0ef || ref == &dgn_17f || ref == &dgn_17e || ref == &dgn_17d ||
           ref == &dgn_17c || ref == &dgn_17b || ref == &dgn_0ea;
}

void TargetRecord::SendTargetRequest() const {
    if (address == 0xFF) {
        return;
    }
    HubConnection* hub = Globals().hub;
    if (hub == nullptr) {
        return;
    }
    const std::array<std::uint8_t, 8> data = {0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    hub->Send({.dgn = dgn_17f, .priority = kSendPriority, .data = data, .source = kOwnAddress});
}

// ---- No target selected ----

namespace {

void ShowNoTargetStatus(ToolGlobals& g) {
    ToolGlobals* globals = &g;
    g.Post([globals] {
        if (auto view = globals->target_status.lock()) {
            view->SetText(kNoTargetStatus);
        }
    });
}

// Logs `line` unless `key` was reported before (0 never counts as reported).
void ReportRefusal(ToolGlobals& g, std::uint32_t key, std::string line) {
    if (key != 0) {
        std::lock_guard lock(g.no_target_mutex);
        if (!g.no_target_reported.insert(key).second) {
            return;
        }
    }
    g.Log(std::move(line));
    ShowNoTargetStatus(g);
}

}  // namespace

bool NoTargetRuleHolds(const ToolGlobals& g) {
    return g.target_address == 0xFF && !g.broadcast_allowed.load();
}

void SetBroadcastAllowed(ToolGlobals& g, bool allowed) {
    g.broadcast_allowed.store(allowed);
    if (allowed) {
        const int held = g.withheld_source_filter.exchange(-1);
        if (held >= 0 && g.hub != nullptr) {
            g.hub->QueueRequest({static_cast<std::uint8_t>(held), 0xFFFFFFFFu, 0});
        }
    }
}

void SetBroadcastAllowed(bool allowed) {
    SetBroadcastAllowed(Globals(), allowed);
}

bool TargetRuleAllows(ToolGlobals& g, std::uint32_t frame_dgn) {
    if (!NoTargetRuleHolds(g)) {
        return true;
    }
    const std::uint32_t dgn = j1939::RecordedDgn(frame_dgn);
    if (!j1939::IsDestinationSpecific(dgn) || j1939::DestinationOf(dgn) != j1939::kGlobalAddress) {
        return true;
    }
    ReportRefusal(g, dgn,
                  qx::platform::StrPrintf("%s: the frame on DGN %05X was not sent.",
                                          kNoTargetStatus, static_cast<unsigned>(dgn)));
    return false;
}

bool RefuseSettingWrite(ToolGlobals& g, const std::string& title) {
    if (!NoTargetRuleHolds(g)) {
        return false;
    }
    ReportRefusal(g, 0, std::string(kNoTargetStatus) + ": " + title + " was not written.");
    return true;
}

bool RefuseWithoutTarget(ToolGlobals& g, const std::string& action) {
    if (!NoTargetRuleHolds(g)) {
        return false;
    }
    ReportRefusal(g, 0, std::string(kNoTargetStatus) + ": " + action + " refused.");
    return true;
}

void AskHubForSource(ToolGlobals& g, std::uint8_t source) {
    if (source == 0xFF && NoTargetRuleHolds(g)) {
        g.withheld_source_filter.store(source);
        return;
    }
    if (g.hub != nullptr) {
        g.hub->QueueRequest({source, 0xFFFFFFFFu, 0});
    }
}

void ShowTargetStatusIn(ToolGlobals& g, std::weak_ptr<TextView> view) {
    g.target_status = std::move(view);
    if (NoTargetRuleHolds(g)) {
        if (auto shown = g.target_status.lock()) {
            shown->SetText(kNoTargetStatus);
        }
    }
}

}  // namespace qx::toolkit
