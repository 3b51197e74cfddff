#include "rvc/module_command_line.h"

#include "platform/text.h"

namespace {

// "c d", the two addresses in decimal.
std::string LaunchAddressWords(LaunchAddresses addresses) {
    return qx::platform::StrPrintf("%d %d", static_cast<int>(addresses.current),
                                   static_cast<int>(addresses.defaultAddress));
}

}  // namespace

std::string ProgramEntryCommandLine(const std::string& parameters, LaunchAddresses addresses) {
    return parameters + " " + LaunchAddressWords(addresses) + " ";
}

std::string DefinitionEntryCommandLine(LaunchAddresses addresses,
                                       const std::string& definitionPath) {
    return " " + LaunchAddressWords(addresses) + " " + definitionPath;
}

std::string ChosenProgramCommandLine(LaunchAddresses addresses) {
    return LaunchAddressWords(addresses);
}

std::string ChosenDefinitionCommandLine(LaunchAddresses addresses, const std::string& path) {
    return LaunchAddressWords(addresses) + " " + path;
}
