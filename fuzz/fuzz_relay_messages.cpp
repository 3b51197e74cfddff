// Texts from the cloud relay as the hub reads them: the login answer and the
// websocket's frame messages. A frame taken must have 1 to 8 data bytes.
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
    }
    return 0;
}
