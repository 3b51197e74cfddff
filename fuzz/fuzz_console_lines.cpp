// Bytes from a developer-console client as the console thread takes them:
// cut into receives where the input says, gathered into lines and run
// against the hub's commands that take a parameter ("folder", "mods") and
// one that echoes it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/fuzz_check.h"
#include "hub/bus/console_output.h"
#include "hub/bus/debug_console.h"
#include "hub/modules/module_manager.h"
#include "platform/settings.h"

using namespace qx::hub;

using fuzz::Check;

namespace {

struct Context {
    qx::platform::SettingsStore settings{fuzz::Folder() + "/registry.txt"};
    ConsoleOutput output;
    DebugConsole console{settings, output, DebugConsole::Options{.port = 0}};
    ModuleManager modules{settings, &console};
    std::string lastParameter;
    Command echo{console, "echo", [this](const std::string& parameter) {
                     lastParameter = parameter;
                     output.Write(parameter);
                 }};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Context* context = new Context;  // lives to the end of the run
    if (size < 1) {
        return 0;
    }
    Check(!context->console.running());
    // First byte: the receive size (1 to 256 bytes).
    const std::size_t piece = static_cast<std::size_t>(data[0]) + 1;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const std::size_t count = size - 1;
    std::string line;
    for (std::size_t at = 0; at < count; at += piece) {
        context->console.TakeBytes(bytes + at, std::min(piece, count - at), line);
        Check(line.size() < DebugConsole::kLineLimit);
    }
    Check(context->lastParameter.size() < DebugConsole::kLineLimit);
    return 0;
}
