/*
 * Builds the command line the hub gives a module and starts the module with it. WriteModuleFile
 * instead copies a program into the bench's module folder with its .RVC description, for the hub
 * to list.
 */
#include "tests/support/launcher.h"

#include <filesystem>
#include <fstream>

#include "rvc/module_command_line.h"

namespace qx::rig {

std::string ModuleCommandLine(const ModuleStart& start) {
    const rvc::LaunchAddresses addresses{start.target, start.targetDefault};
    // A definition file selects the definition-entry form; otherwise the entry's params come
    // first.
    return start.definitionFile.empty()
               ? rvc::ProgramEntryCommandLine(start.params, addresses)
               : rvc::DefinitionEntryCommandLine(addresses, start.definitionFile);
}

Process StartModule(const ModuleStart& start) {
    // A name without '/' is looked up with Program, that is, under QX_BIN_DIR.
    const std::string path =
        start.program.find('/') == std::string::npos ? Program(start.program) : start.program;
    return Process::FromCommandLine(path, ModuleCommandLine(start), start.options);
}

bool WriteModuleFile(const Bench& bench, const ModuleFile& module) {
    namespace fs = std::filesystem;
    const fs::path folder = bench.moduleFolder();
    std::error_code error;
    fs::copy_file(module.program, folder / module.name, fs::copy_options::overwrite_existing,
                  error);
    if (error) {
        return false;
    }
    // The copy gets read, write and execute permission for its owner alone.
    fs::permissions(folder / module.name, fs::perms::owner_all, fs::perm_options::replace, error);
    // Written the Windows way, as module files come.
    std::ofstream out(folder / (module.name + ".RVC"), std::ios::binary);
    // CRLF endings. The entry names NAME.exe while the copy is called NAME, and it covers
    // addresses 0 to 255.
    out << "description=" << module.description << "\r\nfile=" << module.name
        << ".exe\r\naddress=0-255\r\ndefaddress=" << static_cast<int>(module.defaultAddress)
        << "\r\n";
    if (!module.params.empty()) {
        out << "params=" << module.params << "\r\n";
    }
    // Success means the description's flush succeeded.
    return static_cast<bool>(out.flush());
}

}  // namespace qx::rig
