// The scripts' view of the running hub: the transmit path, the bus
// service's frame distribution, the device list, the module folder setting
// and the starting of programs.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include "hub/bus/device_list.h"
#include "hub/bus/hub_interfaces.h"
#include "hub/bus/rvc_manager.h"

#include "hub/script/script_engine.h"
#include "platform/settings.h"

namespace qx::hub {

class HubScriptHost final : public ScriptEngineHost {
  public:
    // What the hub's current conduit shows of its link: which one it is,
    // whether it is open, and how often it lost its adapter.
    struct ConduitMarks {
        const void* conduit = nullptr;
        bool open = false;
        std::uint32_t losses = 0;
        bool operator==(const ConduitMarks&) const = default;
    };
    // `adapterSelected` tells whether a conduit other than the null one is
    // current, `conduitMarks` how the current one stands; `hubFolder` is
    // where programs are looked for after the module folder.
    HubScriptHost(RVCManager& manager, DeviceList& devices, HubTransmit& transmit,
                  qx::platform::RegistryString& moduleFolder, std::function<bool()> adapterSelected,
                  std::function<ConduitMarks()> conduitMarks, std::string hubFolder)
        : manager_(manager),
          devices_(devices),
          transmit_(transmit),
          moduleFolder_(moduleFolder),
          adapterSelected_(std::move(adapterSelected)),
          conduitMarks_(std::move(conduitMarks)),
          hubFolder_(std::move(hubFolder)) {}

    void SendFromHub(std::span<const std::uint8_t> message) override {
        transmit_.SendFromHub(message);
    }
    void SendFromAddress(std::span<const std::uint8_t> message) override {
        transmit_.SendFromAddress(message);
    }
    void DistributeCooked(const rvc::CookedFrameRecord& record) override {
        manager_.DistributeCooked(record);
    }
    std::optional<RVCNode> FindNode(std::uint8_t address) override;
    std::string ModuleFolder() override { return moduleFolder_.Value(); }
    void ResetDeviceList() override;
    std::vector<RVCNode> Nodes() override { return devices_.TakeSnapshot().nodes; }
    std::vector<RVCDevice> Devices() override { return devices_.TakeSnapshot().devices; }
    bool Execute(const std::string& file, const std::string& parameters,
                 std::string* error) override;
    // A new epoch whenever the conduit's marks changed since the last call
    // (the script window asks every tick).
    Link LinkNow() override;

  private:
    RVCManager& manager_;
    DeviceList& devices_;
    HubTransmit& transmit_;
    qx::platform::RegistryString& moduleFolder_;
    std::function<bool()> adapterSelected_;
    std::function<ConduitMarks()> conduitMarks_;
    std::string hubFolder_;
    std::mutex linkMutex_;
    ConduitMarks lastMarks_;   // under linkMutex_
    std::uint64_t epoch_ = 0;  // under linkMutex_
};

}  // namespace qx::hub
