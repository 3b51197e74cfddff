/*
 * Splits the command line into words and stores the target's current and default source addresses,
 * as rvc::ReadLaunchAddresses reads them, in one ToolCommandLine.
 */
#include "toolkit/framework/command_line.h"

#include "rvc/module_command_line.h"

namespace qx::toolkit {

ToolCommandLine ReadToolCommandLine(std::string_view text) {
    ToolCommandLine result;
    result.words = rvc::CommandLineWords(text);
    const rvc::LaunchAddresses addresses = rvc::ReadLaunchAddresses(text);
    result.target_address = addresses.current;
    result.default_address = addresses.defaultAddress;
    return result;
}

}  // namespace qx::toolkit
