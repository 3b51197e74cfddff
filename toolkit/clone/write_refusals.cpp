#include "toolkit/clone/write_refusals.h"

#include <algorithm>

#include "rvc/mailslot_protocol.h"
#include "toolkit/framework/tool_globals.h"
#include "toolkit/model/master_parser.h"

namespace qx::toolkit {

namespace {

constexpr std::uint32_t kAcknowledgementDgn = 0xE800;

// A destination-specific DGN is acknowledged with or without its
// destination byte: both name the same write.
bool SameDgn(std::uint32_t sent, std::uint32_t acked) {
    const bool pdu1 = ((sent >> 8) & 0xFF) < 0xF0;
    return sent == acked || (pdu1 && (sent & ~0xFFu) == (acked & ~0xFFu) && (acked & 0xFF) == 0);
}

}  // namespace

WriteRefusals::WriteRefusals() : Datum("write refusals") {
    if (QXMasterParser* master = Globals().master_parser) {
        auto lock = LockModel();
        master->AddReceiver(this);
    }
}

void WriteRefusals::OnFrame(const FrameRecord& record) {
    if (!record.IsFrame() || (record.dgn() & 0x1FF00) != kAcknowledgementDgn ||
        record.length() < 8) {
        return;
    }
    const std::uint8_t destination = record.dgn() & 0xFF;
    if (destination != Globals().own_address && destination != 0xFF) {
        return;
    }
    const std::uint8_t code = record.Data(0);
    if (code != 0) {
        heard_.push_back({record.DataLe(5, 3), code});
    }
}

void WriteRefusals::Sent(Datum* item, const std::vector<std::uint8_t>& message, long call) {
    if (message.size() < mailslot::kSendFromAddressHeader) {
        return;
    }
    const std::uint32_t dgn = static_cast<std::uint32_t>(message[2]) |
                              static_cast<std::uint32_t>(message[3]) << 8 |
                              static_cast<std::uint32_t>(message[4]) << 16;
    Forget(item);
    sent_.push_back({item, dgn, item->FormatPendingValue(), call});
}

std::vector<WriteRefusals::Refused> WriteRefusals::Take(long call) {
    std::erase_if(sent_, [call](const Write& w) { return call - w.call > kAnswerCalls; });
    std::vector<Refused> refused;
    for (const Heard& heard : heard_) {
        // The module answers in order: the latest write on the DGN is the
        // one refused.
        const auto write = std::find_if(sent_.rbegin(), sent_.rend(),
                                        [&](const Write& w) { return SameDgn(w.dgn, heard.dgn); });
        if (write != sent_.rend()) {
            refused.push_back({write->item, write->value, heard.code});
            sent_.erase(std::next(write).base());
        }
    }
    heard_.clear();
    return refused;
}

void WriteRefusals::Forget(const Datum* item) {
    std::erase_if(sent_, [item](const Write& w) { return w.item == item; });
}

std::string RefusalLine(const std::string& setting, const WriteRefusals::Refused& refused,
                        bool still_sent) {
    return "WARNING  " + setting + ": the module refused " + refused.value +
           " (negative acknowledgement, code " + std::to_string(refused.code) + ")" +
           (still_sent ? "." : "; not sent again.");
}

}  // namespace qx::toolkit
