// The script language's view of the running hub: the transmit path, the
// bus service's frame distribution, the device list's nodes and the module
// folder setting.
#pragma once

#include "hub/bus/device_list.h"
#include "hub/bus/hub_interfaces.h"
#include "hub/bus/rvc_manager.h"
#include "hub/script/script_language.h"
#include "platform/settings.h"

class HubScriptHost final : public ScriptHost {
  public:
    HubScriptHost(RVCManager& manager, DeviceList& devices, HubTransmit& transmit,
                  qx::platform::RegistryString& moduleFolder)
        : manager_(manager), devices_(devices), transmit_(transmit), moduleFolder_(moduleFolder) {}

    void SendFromHub(std::span<const std::uint8_t> message) override {
        transmit_.SendFromHub(message);
    }
    void SendFromAddress(std::span<const std::uint8_t> message) override {
        transmit_.SendFromAddress(message);
    }
    void DistributeCooked(const CookedFrameRecord& record) override {
        manager_.DistributeCooked(record);
    }
    std::optional<RVCNode> FindNode(std::uint8_t address) override;
    std::string ModuleFolder() override { return moduleFolder_.Value(); }

  private:
    RVCManager& manager_;
    DeviceList& devices_;
    HubTransmit& transmit_;
    qx::platform::RegistryString& moduleFolder_;
};
