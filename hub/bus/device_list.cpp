/*
 * Keeps the hub's live lists of nodes and devices current from received frames: OnFrame sends
 * product identifications into nodes_ and DM-RV messages (and DM1 ones while the manager's legacy
 * setting is on) into devices_. All of this happens under the manager's intake lock, reached
 * through Locked. The main window calls Age to drop silent entries, TakeChanged and
 * TakeStatusChanges to learn what moved, and TakeSnapshot for copies. Report, SaveFile and
 * CompareFile build their text from such a snapshot, so the lock is not held while text is
 * formatted or files are touched. changed_ is raised by additions, removals and identity changes,
 * and TakeChanged clears it.
 */
#include "hub/bus/device_list.h"

#include <algorithm>
#include <string_view>
#include <tuple>
#include <utility>

#include "hub/bus/rvc_manager.h"
#include "platform/replace_file.h"
#include "platform/text.h"
#include "rvc/j1939.h"
#include "rvc/naming.h"

namespace qx::hub {

using qx::platform::StrPrintf;

namespace {

// The hub's own records: status 0xF5 from 249 with no fault, and its make
// and model.
constexpr std::uint8_t kHubDiagnostic[] = {0xF5, 0xF9, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr std::string_view kHubProduct = "Quillmarsh Electronics,Inc.*Service Tool***";

// Builds a record as if the hub's own address had sent it. copy_n does not check bounds, so
// `length` must fit within record.data.
rvc::CookedFrameRecord HubRecord(std::uint32_t dgn, const std::uint8_t* data, std::size_t length) {
    rvc::CookedFrameRecord record;
    record.dgn = dgn;
    record.source = j1939::kHubAddress;
    record.length = static_cast<std::uint16_t>(length);
    std::copy_n(data, length, record.data.begin());
    return record;
}

// A data byte of the message; bytes past its length read as "no data".
std::uint8_t DataByte(const rvc::CookedFrameRecord& record, std::size_t index) {
    // For example, reading index 1 of a 1-byte message gives 0xFF. The second test also covers a
    // length field larger than the data array.
    return index < record.length && index < record.data.size() ? record.data[index] : 0xFF;
}

// The age in whole seconds between two wall-clock stamps: last seen at 1000 with now at 1012 gives
// 12. The span must fit in an int.
int Seconds(std::int64_t since, std::int64_t now) {
    return static_cast<int>(now - since);
}

}  // namespace

// The result points into this snapshot, so it is valid only while the snapshot lives.
const RVCNode& DeviceList::Snapshot::NodeFor(std::uint8_t address) const {
    const auto node = std::find_if(nodes.begin(), nodes.end(),
                                   [&](const RVCNode& n) { return n.address == address; });
    return node != nodes.end() ? *node : notFound;
}

// The not-found node takes its time stamp once, from the clock's wall time at construction.
DeviceList::DeviceList(RVCManager& manager, ConsoleOutput& console,
                       const qx::platform::Clock& clock, DebugConsole* commands)
    : manager_(manager),
      console_(console),
      clock_(clock),
      notFound_(RVCNode::NotFound(clock.WallSeconds())) {
    if (commands != nullptr) {
        // "devs": nodes and devices with their ages.
        reportCommand_ =
            std::make_unique<Command>(*commands, "devs", [this](const std::string&) { Report(); });
    }
    // Registering last means intake can reach OnFrame only after the command and every member are
    // in place.
    manager_.SetDeviceList(this);
}

DeviceList::~DeviceList() {
    // Freeing the command first waits for a "devs" run under way, so Report cannot run during
    // destruction. Only after that does the manager stop feeding frames.
    reportCommand_.reset();
    manager_.SetDeviceList(nullptr);
}

template <class Work>
void DeviceList::Locked(Work&& work) {
    // Intake calls in holding the lock already; WithIntake sees that.
    manager_.WithIntake(std::forward<Work>(work));
}

rvc::CookedFrameRecord DeviceList::HubDiagnosticRecord() {
    return HubRecord(j1939::kDgnDmRv, kHubDiagnostic, sizeof kHubDiagnostic);
}

rvc::CookedFrameRecord DeviceList::HubProductRecord() {
    // The string's characters become the payload bytes; size() leaves out any terminating NUL.
    return HubRecord(j1939::kDgnProductId,
                     reinterpret_cast<const std::uint8_t*>(kHubProduct.data()), kHubProduct.size());
}

void DeviceList::OnFrame(const rvc::CookedFrameRecord& record) {
    // OnFrame may be called from any thread because it takes the lock. The *Locked helpers below
    // assume the lock is already held.
    Locked([&] { OnFrameLocked(record); });
}

void DeviceList::Clear() {
    Locked([&] {
        nodes_.clear();
        devices_.clear();
        // The flag is raised even when both lists were already empty.
        changed_ = true;
    });
}

void DeviceList::InjectHubRecords() {
    // Both records are added in one locked step, diagnostic first. On a first injection this means
    // device 249 enters with identified 0, because node 249 does not exist yet; Age renews the
    // flag later.
    Locked([&] {
        OnFrameLocked(HubDiagnosticRecord());
        OnFrameLocked(HubProductRecord());
    });
}

bool DeviceList::HasNodeLocked(std::uint8_t address) const {
    return std::any_of(nodes_.begin(), nodes_.end(),
                       [&](const RVCNode& node) { return node.address == address; });
}

void DeviceList::OnFrameLocked(const rvc::CookedFrameRecord& record) {
    // The global address names no sender: a message claiming it would
    // otherwise add a new entry every time it is seen.
    if (record.source == j1939::kGlobalAddress) {
        return;
    }
    switch (record.dgn) {
        case j1939::kDgnProductId: {
            const std::int64_t now = clock_.WallSeconds();
            const auto node = std::find_if(nodes_.begin(), nodes_.end(), [&](const RVCNode& n) {
                return n.address == record.source;
            });
            // A node that announces another identity (a module swapped in at
            // the address, or re-flashed) changes what the list shows of it.
            if (node != nodes_.end()) {
                const auto identity = [](const RVCNode& n) {
                    return std::tie(n.make, n.model, n.serialNumber, n.unitNumber);
                };
                // The copy taken before Update allows a comparison afterwards. A record that
                // changes only fields outside the four identity ones leaves changed_ alone.
                const RVCNode before = *node;
                node->Update(record, now);
                if (identity(before) != identity(*node)) {
                    changed_ = true;
                }
            } else {
                // A new node raises changed_ only when a device already sits at that address,
                // since only then does a shown entry gain a node.
                nodes_.emplace_back(record, now);
                if (std::any_of(devices_.begin(), devices_.end(), [&](const RVCDevice& d) {
                        return d.sourceAddress == record.source;
                    })) {
                    changed_ = true;
                }
            }
            break;
        }
        case j1939::kDgnDm1:
            // DM1 counts only while the legacy setting is non-zero; DM-RV always counts.
            if (manager_.supportLegacyDM1().Value() != 0) {
                OnDiagnosticLocked(record);
            }
            break;
        case j1939::kDgnDmRv:
            OnDiagnosticLocked(record);
            break;
        default:
            break;
    }
}

// A device is keyed by its sender together with the default address it reports, so one sender
// reporting two default addresses yields two devices. In a message shorter than 2 bytes, the
// missing status or address reads as 0xFF.
void DeviceList::OnDiagnosticLocked(const rvc::CookedFrameRecord& record) {
    const std::uint8_t status = DataByte(record, 0);
    const std::uint8_t defaultAddress = DataByte(record, 1);
    const std::int64_t now = clock_.WallSeconds();
    const auto device = std::find_if(devices_.begin(), devices_.end(), [&](const RVCDevice& d) {
        return d.sourceAddress == record.source && d.defaultSourceAddress == defaultAddress;
    });
    if (device == devices_.end()) {
        RVCDevice added;
        added.defaultSourceAddress = defaultAddress;
        added.sourceAddress = record.source;
        added.status = status;
        added.timeLastSeen = now;
        // For a new device, identified depends only on a node at its address; the showPhantoms
        // setting is not consulted here.
        added.identified = HasNodeLocked(record.source) ? 1 : 0;
        devices_.push_back(added);
        changed_ = true;
        return;
    }
    device->timeLastSeen = now;
    if (device->status != status) {
        device->status = status;
        // A status change does not raise changed_; it reaches the window through
        // TakeStatusChanges.
        device->statusChanged = 1;
    }
    const std::int32_t identified =
        HasNodeLocked(record.source) || manager_.showPhantoms().Value() != 0 ? 1 : 0;
    if (identified != device->identified) {
        device->identified = identified;
        changed_ = true;
    }
}

void DeviceList::Age() {
    Locked([&] {
        const std::int64_t now = clock_.WallSeconds();
        std::erase_if(nodes_, [&](const RVCNode& node) {
            // The test is strictly greater: at now 1100, a device last seen at 1085 stays (15 is
            // not above 15) and one last seen at 1084 goes. The hub's own entries are never
            // removed.
            return node.address != j1939::kHubAddress && now - node.timeLastSeen > kNodeLifetime;
        });
        const std::size_t before = devices_.size();
        std::erase_if(devices_, [&](const RVCDevice& device) {
            return device.sourceAddress != j1939::kHubAddress &&
                   now - device.timeLastSeen > kDeviceLifetime;
        });
        if (devices_.size() != before) {
            changed_ = true;
        }
        // Removing a node does not raise changed_ by itself; this pass raises it when a remaining
        // device gains or loses its node.
        for (RVCDevice& device : devices_) {
            const std::int32_t identified = HasNodeLocked(device.sourceAddress) ? 1 : 0;
            if (identified != device.identified) {
                device.identified = identified;
                changed_ = true;
            }
        }
    });
}

DeviceList::Snapshot DeviceList::TakeSnapshot() {
    // The copies are taken under the lock, so the caller can read them freely afterwards.
    Snapshot snapshot;
    Locked([&] {
        snapshot.nodes = nodes_;
        snapshot.devices = devices_;
        snapshot.notFound = notFound_;
    });
    return snapshot;
}

bool DeviceList::TakeChanged() {
    bool changed = false;
    // Reading and clearing happen in one locked step, so a change raised between the read and the
    // clear cannot be lost.
    Locked([&] { changed = std::exchange(changed_, false); });
    return changed;
}

void DeviceList::MarkChanged() {
    Locked([&] { changed_ = true; });
}

std::vector<RVCDevice> DeviceList::TakeStatusChanges() {
    std::vector<RVCDevice> changes;
    Locked([&] {
        for (RVCDevice& device : devices_) {
            if (device.statusChanged != 0) {
                changes.push_back(device);
                // Clearing the flag as each device is copied means every status change is handed
                // out once.
                device.statusChanged = 0;
            }
        }
    });
    return changes;
}

void DeviceList::Report() {
    if (!console_.attached()) {
        // Without a console client, nothing is copied or formatted.
        return;
    }
    const Snapshot snapshot = TakeSnapshot();
    const std::int64_t now = clock_.WallSeconds();
    // One text, so that no other output lands inside the report.
    std::string text = "Nodes\n\r";
    for (const RVCNode& node : snapshot.nodes) {
        // Each address appears in hex and then in decimal: 0x42 prints as "42 [ 66]".
        text += StrPrintf("  %02X [%3d] %2d sec ", node.address, node.address,
                          Seconds(node.timeLastSeen, now));
        text += node.make + " " + node.model + " " + node.serialNumber + " " + node.unitNumber +
                " \n\r";
    }
    text += "Devices\n\r";
    for (const RVCDevice& device : snapshot.devices) {
        text += StrPrintf("  SA: %02X [%3d]  DSA: %02X [%3d]  %2d sec  ID:%d ",
                          device.sourceAddress, device.sourceAddress, device.defaultSourceAddress,
                          device.defaultSourceAddress, Seconds(device.timeLastSeen, now),
                          static_cast<int>(device.identified));
        // The type name comes from the default source address, not from the current one.
        text += rvc::DeviceTypeName(device.defaultSourceAddress);
        text += "\n\r";
    }
    console_.Write(text);
}

bool DeviceList::SaveFile(const std::string& path, qx::platform::MessageNotifier& notifier) {
    const Snapshot snapshot = TakeSnapshot();
    const std::string text =
        DeviceListFileText(LiveCompareEntries(snapshot.nodes, snapshot.devices),
                           static_cast<std::time_t>(clock_.WallSeconds()));
    const qx::platform::FileWrite written = qx::platform::ReplaceFile(path, text);
    if (written) {
        return true;
    }
    // The message shows the path converted to Windows-1252 together with the reason ReplaceFile
    // gave.
    notifier.ShowMessage({.caption = std::string(kFileErrorCaption),
                          .text = std::string(kSaveFailedText) + "\n" +
                                  qx::platform::Utf8ToCp1252(path) + "\n" + written.Reason()});
    return false;
}

std::string DeviceList::CompareFile(const std::string& path,
                                    qx::platform::MessageNotifier& notifier) {
    std::vector<std::string> notes;
    const std::optional<std::vector<CompareEntry>> file = ReadDeviceListFile(path, &notes);
    // When the file cannot be read, its notes go to the notifier and the result is empty. When it
    // can be read, its notes become WARNING lines at the top of the report.
    if (!file) {
        std::string text(kLoadFailedText);
        for (const std::string& note : notes) {
            text += "\n" + note;
        }
        notifier.ShowMessage({.caption = std::string(kFileErrorCaption), .text = text});
        return {};
    }
    const Snapshot snapshot = TakeSnapshot();
    // File names are UTF-8 bytes; the report is Windows-1252 like every text.
    std::string report = "Comparing " + qx::platform::Utf8ToCp1252(path) + "\r\n";
    for (const std::string& note : notes) {
        report += "WARNING: " + note + "\r\n";
    }
    return report + CompareDeviceLists(*file, LiveCompareEntries(snapshot.nodes, snapshot.devices));
}

}  // namespace qx::hub
