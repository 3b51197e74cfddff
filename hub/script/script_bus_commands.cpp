// The commands that pick the target and send on the bus: TARGET and its
// searches, PRIORITY, SOURCE, REQUEST, SEND (and CMD), SETCURTIME, SIMRX and
// RESETDEVICELIST.
#include "hub/script/script_engine.h"

#include "rvc/date_time_frame.h"
#include "rvc/j1939.h"
#include "rvc/mailslot_protocol.h"

namespace qx::hub {

using script::ExtractBetween;
using script::TrimLeft;

void ScriptEngine::CmdTarget(std::string_view rest, int) {
    const std::string_view text = TrimLeft(rest);
    if (text.find('"') != std::string_view::npos) {
        const std::string wanted = ExtractBetween(text, '"', '"');
        if (!wanted.empty()) {
            const std::vector<RVCNode> nodes = host_.Nodes();
            for (const RVCDevice& device : host_.Devices()) {
                for (const RVCNode& node : nodes) {
                    if (node.address == device.sourceAddress) {
                        if (node.make.find(wanted) != std::string::npos ||
                            node.model.find(wanted) != std::string::npos) {
                            state_.target = node.address;
                        }
                        break;
                    }
                }
            }
        }
    } else if (text.find('[') != std::string_view::npos) {
        const std::string expanded = language_.ExpandTags(text);
        if (!script::HoldsNumber(expanded, 10)) {
            RefuseAddress("Target address", "TARGET " + std::string(text) + ": " + expanded);
            return;
        }
        const std::optional<std::uint32_t> target = script::ReadDecimalWithin(expanded, 0xFF);
        if (!target) {
            RefuseNumber("Target address", "0 to 255",
                         "TARGET " + std::string(text) + ": " + expanded);
            return;
        }
        state_.target = static_cast<std::uint8_t>(*target);
    } else {
        const std::optional<std::uint8_t> target =
            HexAddress(text, "Target address", "TARGET " + std::string(text));
        if (!target) {
            return;
        }
        state_.target = *target;
    }
    ui_.ShowTarget(state_.target);
}

namespace {

std::vector<bool> ListedAddresses(const std::vector<RVCNode>& nodes) {
    std::vector<bool> listed(256, false);
    for (const RVCNode& node : nodes) {
        listed[node.address] = true;
    }
    return listed;
}

}  // namespace

void ScriptEngine::CmdFindFirstTarget(std::string_view, int) {
    const std::vector<bool> listed = ListedAddresses(host_.Nodes());
    state_.target = 255;
    for (unsigned address = 0; address < 256; ++address) {
        if (listed[address]) {
            state_.target = static_cast<std::uint8_t>(address);
            break;
        }
    }
    ui_.ShowTarget(state_.target);
}

void ScriptEngine::CmdFindNextTarget(std::string_view, int) {
    if (state_.target < 255) {
        const std::vector<bool> listed = ListedAddresses(host_.Nodes());
        unsigned next = state_.target + 1u;
        while (next < 255 && !listed[next]) {
            ++next;
        }
        state_.target = static_cast<std::uint8_t>(next < 255 ? next : 255);
    }
    ui_.ShowTarget(state_.target);
}

void ScriptEngine::RefuseNumber(std::string_view what, std::string_view range,
                                std::string_view line) {
    logSink_.AppendLine("ERROR: " + std::string(what) + " out of range (" + std::string(range) +
                        ") in " + std::string(line));
}

void ScriptEngine::RefuseAddress(std::string_view what, std::string_view line) {
    logSink_.AppendLine("ERROR: " + std::string(what) + " is no number in " + std::string(line));
}

std::optional<std::uint8_t> ScriptEngine::HexAddress(std::string_view text, std::string_view what,
                                                     std::string_view line) {
    if (!script::HoldsNumber(text, 16)) {
        RefuseAddress(what, line);
        return std::nullopt;
    }
    const std::optional<std::uint32_t> address = script::ReadHexWithin(text, 0xFF);
    if (!address) {
        RefuseNumber(what, "0 to FF", line);
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(*address);
}

void ScriptEngine::CmdPriority(std::string_view rest, int) {
    // Priorities above 7 are kept here and refused by each send, with a log
    // line; what a byte cannot hold is refused at once.
    const std::optional<std::uint32_t> priority = script::ReadHexWithin(rest, 0xFF);
    if (!priority) {
        RefuseNumber("Priority", "0 to FF", "PRIORITY" + std::string(rest));
        return;
    }
    state_.priority = static_cast<std::uint8_t>(*priority);
    Status("Setting Priority to " + std::to_string(state_.priority));
}

void ScriptEngine::CmdSource(std::string_view rest, int) {
    const std::optional<std::uint8_t> source =
        HexAddress(rest, "Source address", "SOURCE" + std::string(rest));
    if (!source) {
        return;
    }
    state_.source = *source;
    Status("Setting Source Address to " + std::to_string(state_.source));
}

void ScriptEngine::CmdRequest(std::string_view rest, int) {
    // Without a DGN it would read 0 and ask every node for DGN 00000.
    if (!script::HoldsNumber(rest, 16)) {
        RefuseAddress("DGN", "REQUEST" + std::string(rest));
        return;
    }
    const std::optional<std::uint32_t> dgn = script::ReadHexWithin(rest, mailslot::kMaxTransmitDgn);
    if (!dgn) {
        RefuseNumber("DGN", "0 to 3FFFF", "REQUEST" + std::string(rest));
        return;
    }
    Request(*dgn, 0xFF);
}

void ScriptEngine::Request(std::uint32_t dgn, std::uint8_t node) {
    const std::array<std::uint8_t, 8> data = j1939::RequestData(dgn);
    heldBack_ = false;
    // Awaited before it goes: the answer reaches the variables on an adapter
    // thread and may come before the send returns, and awaiting it after
    // that would wait on an answer already heard. A request the link holds
    // back asks no node, so none is awaited.
    if (LinkTransmits()) {
        AwaitAnswers(dgn, node);
    }
    sender_.SendFromHub(
        mailslot::EncodeSendFrame(j1939::AddressedTo(j1939::kDgnRequest, node), 6, data));
    if (heldBack_) {
        return;  // named; no node was asked, so none is waited for
    }
    // A node refuses a request by the DGN requested.
    NoteSent(dgn, j1939::kHubAddress, {}, true);
}

void ScriptEngine::CmdSend(std::string_view rest, int) {
    language_.ParseSendCommand(rest);
}

void ScriptEngine::CmdSetCurTime(std::string_view, int) {
    const auto frame = rvc::DateTimeFrame::AtWallSecond(clock_.WallSeconds());
    sender_.SendFromHub(mailslot::EncodeSendFrame(rvc::DateTimeFrame::kDgn, 5, frame.data));
}

void ScriptEngine::CmdSimRx(std::string_view rest, int) {
    language_.SimulateReceive(rest);
}

void ScriptEngine::CmdResetDeviceList(std::string_view, int) {
    host_.ResetDeviceList();
    // The list fills again as the nodes are heard: a node missing from it
    // now has not left the bus, so it counts as gone only once listed anew.
    auto vars = variables_.Lock();
    for (const auto& datum : vars.items()) {
        datum->ageing.sourceListed = false;
    }
}

}  // namespace qx::hub
