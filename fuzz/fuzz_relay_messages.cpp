// Texts from the cloud relay as the hub reads them: the login answer and the
// websocket's frame messages. A frame taken must have 1 to 8 data bytes,
// a DGN within 18 bits, and must come back from its own transmit message.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "hub/cloud/relay_messages.h"

using namespace qx::hub;

using fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)ParseRelayLoginAnswer(text);

    const RelayMessageParse parse = ParseRelayMessage(text, 4711);
    if (parse.kind == RelayMessageParse::Kind::Frame) {
        Check(!parse.frame.data.empty() && parse.frame.data.size() <= 8);
        Check(parse.frame.dgn <= 0x3FFFF);
        std::string again = "{\"code\":4711,\"sa\":" + std::to_string(parse.frame.source) +
                            ",\"pgn\":" + std::to_string(parse.frame.dgn) + ",\"data\":[";
        for (std::size_t i = 0; i < parse.frame.data.size(); ++i) {
            again += (i > 0 ? "," : "") + std::to_string(parse.frame.data[i]);
        }
        const RelayMessageParse back = ParseRelayMessage(again + "]}", 4711);
        Check(back.kind == RelayMessageParse::Kind::Frame && back.frame.dgn == parse.frame.dgn &&
              back.frame.source == parse.frame.source && back.frame.data == parse.frame.data);
    }
    return 0;
}
