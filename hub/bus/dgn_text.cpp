#include "hub/bus/dgn_text.h"

#include <vector>

#include "platform/c_numbers.h"
#include "rvc/j1939.h"
#include "rvc/mailslot_protocol.h"
#include "rvc/text_helpers.h"

namespace qx::hub {

namespace {

// Why a message text is not sent as it reads, or empty when it reads whole.
std::string Refusal(const rvc::FrameText& frame) {
    using Result = rvc::FrameText::Result;
    switch (frame.result) {
        case Result::BadDgn:
            return frame.dgnReason.empty() ? "DGN 0 is written 00000" : "DGN " + frame.dgnReason;
        case Result::DgnTooLarge:
            return platform::StrPrintf("DGN above %X", static_cast<unsigned>(j1939::kMaxIdDgn));
        case Result::NoData:
            return "no data word";
        case Result::TooLong:
            return platform::StrPrintf("more than %u data bytes", j1939::kMaxTransportLength);
        case Result::Ok:
            break;
    }
    // A data word that is no byte would go out as some other byte.
    if (!frame.wordsAllHex) {
        return "a data word is no hexadecimal byte";
    }
    if (!frame.wordsWithinByte) {
        return "a data word is above FF";
    }
    return {};
}

}  // namespace

bool ParseDgnText(std::string_view text, std::uint8_t target, HubTransmit& transmit,
                  std::string* refusal) {
    constexpr std::uint8_t kPriority = 6;
    const rvc::FrameText frame = rvc::ParseFrameText(text, target);
    if (std::string why = Refusal(frame); !why.empty()) {
        if (refusal != nullptr) {
            *refusal = std::move(why);
        }
        return false;
    }
    const std::vector<std::uint8_t> message =
        mailslot::EncodeSendFrame(frame.dgn, kPriority, frame.data);
    // The transmit path refuses a DGN past its limit (with its console
    // line), and its gate what it cannot send now: neither is a
    // transmission.
    return transmit.SendFromHub(message).sent;
}

}  // namespace qx::hub
