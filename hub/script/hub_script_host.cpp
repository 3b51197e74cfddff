/*
 * Holds the host calls that do more than forward: a node lookup over a device-list snapshot, the
 * link epoch, the device-list reset, and the starting of files. LinkNow reads the conduit's marks
 * outside its lock and compares them under it, so the epoch moves once per change. Execute starts
 * an executable directly; any other file goes to xdg-open.
 */
#include "hub/script/hub_script_host.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/process.h"

namespace qx::hub {

std::optional<RVCNode> HubScriptHost::FindNode(std::uint8_t address) {
    // The first node with the address is returned as a copy of the snapshot's entry; no match
    // gives nullopt.
    const DeviceList::Snapshot snapshot = devices_.TakeSnapshot();
    for (const RVCNode& node : snapshot.nodes) {
        if (node.address == address) {
            return node;
        }
    }
    return std::nullopt;
}

ScriptEngineHost::Link HubScriptHost::LinkNow() {
    // With no callback the marks stay at their defaults, which equal the initial lastMarks_, so
    // the epoch stays 0.
    const ConduitMarks marks = conduitMarks_ ? conduitMarks_() : ConduitMarks{};
    const std::lock_guard lock(linkMutex_);
    // A change of conduit, of open, or of the loss count raises the epoch by one; later calls with
    // the same marks keep it.
    if (!(marks == lastMarks_)) {
        lastMarks_ = marks;
        ++epoch_;
    }
    return {marks.open, epoch_, static_cast<rvc::HubMute>(manager_.MuteMode())};
}

void HubScriptHost::ResetDeviceList() {
    devices_.Clear();
    // Hub records are injected only when the callback exists and reports an adapter selected.
    if (adapterSelected_ && adapterSelected_()) {
        devices_.InjectHubRecords();
    }
}

bool HubScriptHost::Execute(const std::string& file, const std::string& parameters,
                            std::string* error) {
    namespace fs = std::filesystem;
    std::string name = file;
    std::replace(name.begin(), name.end(), '\\', '/');
    // The module folder is searched before the hub folder; either may be empty.
    const std::vector<std::string> folders = {moduleFolder_.Value(), hubFolder_};
    // Programs start directly, their parameters split into arguments and
    // never read by a shell.
    const std::string program = qx::platform::ResolveProgram(name, folders);
    std::error_code ignored;
    // Only a regular file this process may execute is started as a program; anything else is
    // opened as a document.
    if (!program.empty() && fs::is_regular_file(program, ignored) &&
        ::access(program.c_str(), X_OK) == 0) {
        const qx::platform::StartedProgram started =
            qx::platform::StartProgram(program, parameters);
        if (!started.ok) {
            *error = started.error;
        }
        return started.ok;
    }
    // Any other file goes to the desktop's handler for its kind.
    std::string document;
    // A name with a '/' is taken as given; a bare name takes the first folder holding it, else it
    // stays relative to the working directory.
    if (name.find('/') != std::string::npos) {
        document = name;
    } else {
        for (const std::string& folder : folders) {
            if (!folder.empty() && fs::exists(fs::path(folder) / name, ignored)) {
                document = (fs::path(folder) / name).string();
                break;
            }
        }
        if (document.empty()) {
            document = name;
        }
    }
    if (!fs::exists(document, ignored)) {
        *error = "no such file";
        return false;
    }
    const std::string opener =
        qx::platform::ResolveProgram("xdg-open", {"/usr/bin", "/bin", "/usr/local/bin"});
    if (opener.empty()) {
        *error = "no program to open it with (xdg-open)";
        return false;
    }
    std::string quoted = fs::absolute(document, ignored).string();
    // The path goes to the opener as one double-quoted parameter, so a path holding a double quote
    // is refused.
    if (quoted.find('"') != std::string::npos) {
        *error = "the file name holds a double quote";
        return false;
    }
    const qx::platform::StartedProgram started =
        qx::platform::StartProgram(opener, "\"" + quoted + "\"");
    if (!started.ok) {
        *error = started.error;
    }
    return started.ok;
}

}  // namespace qx::hub
