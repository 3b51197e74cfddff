// DeviceList: the hub's live picture of the network. Nodes come from
// product identifications, devices from DM-RV (and DM1 while
// "SupportLegacyDM1" is on); the main window ages both lists, names the
// devices and shows them; the "devs" console command prints them; the
// device-list files are written from them and compared against them.
//
// Every change happens under the bus service's intake lock: intake calls in
// with the lock held, and every other caller (the window's ageing and
// snapshots, the script engine, the console) goes through
// RVCManager::WithIntake, which takes it. Windows read copies.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hub/bus/console_output.h"
#include "hub/bus/debug_console.h"
#include "hub/bus/device_list_file.h"
#include "hub/bus/hub_interfaces.h"
#include "hub/bus/rvc_node.h"
#include "platform/clock.h"
#include "platform/message_notifier.h"

namespace qx::hub {

class RVCManager;

class DeviceList final : public DeviceListSink {
  public:
    // Seconds without a message after which an entry is dropped; the hub's
    // own node and device (249) stay.
    static constexpr std::int64_t kNodeLifetime = 60;
    static constexpr std::int64_t kDeviceLifetime = 15;

    // Copies of both lists for a window.
    struct Snapshot {
        std::vector<RVCNode> nodes;
        std::vector<RVCDevice> devices;
        RVCNode notFound;
        // The first node of that address, or the not-found node.
        const RVCNode& NodeFor(std::uint8_t address) const;
    };

    // Feeds itself from `manager`'s intake from now on and registers the
    // console command "devs" when a console is given.
    DeviceList(RVCManager& manager, ConsoleOutput& console, const qx::platform::Clock& clock,
               DebugConsole* commands = nullptr);
    // Leaves the console and the intake first, so nothing reaches it while
    // it goes.
    ~DeviceList() override;

    DeviceList(const DeviceList&) = delete;
    DeviceList& operator=(const DeviceList&) = delete;

    // ---- fed by intake (safe from any thread) ----
    void OnFrame(const rvc::CookedFrameRecord& record) override;
    // Empties both lists and marks the list changed.
    void Clear() override;
    // The hub's own DM-RV and product identification: node and device 249.
    void InjectHubRecords() override;

    // ---- the main window ----
    // Drops silent nodes and devices and renews the identified flags.
    void Age();
    Snapshot TakeSnapshot();
    // The changed flag, cleared as it is read.
    bool TakeChanged();
    void MarkChanged();
    // Copies of the devices whose status byte changed, with their flag
    // cleared in the list.
    std::vector<RVCDevice> TakeStatusChanges();

    // ---- reports and files ----
    // The "devs" report to the console.
    void Report();
    // Writes the device list as a .qxdl file; a failure is reported to the
    // notifier and answers false.
    bool SaveFile(const std::string& path, qx::platform::MessageNotifier& notifier);
    // The comparison report of the file against the live list; an empty
    // report when the file cannot be read (reported to the notifier).
    std::string CompareFile(const std::string& path, qx::platform::MessageNotifier& notifier);

    // The hub's own records, as InjectHubRecords gives them.
    static rvc::CookedFrameRecord HubDiagnosticRecord();
    static rvc::CookedFrameRecord HubProductRecord();

  private:
    void OnFrameLocked(const rvc::CookedFrameRecord& record);
    void OnDiagnosticLocked(const rvc::CookedFrameRecord& record);
    bool HasNodeLocked(std::uint8_t address) const;
    template <class Work>
    void Locked(Work&& work);

    RVCManager& manager_;
    ConsoleOutput& console_;
    const qx::platform::Clock& clock_;
    std::unique_ptr<Command> reportCommand_;

    // Under the intake lock.
    std::vector<RVCNode> nodes_;
    std::vector<RVCDevice> devices_;
    bool changed_ = false;
    RVCNode notFound_;
};

}  // namespace qx::hub
