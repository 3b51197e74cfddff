// A script host and window that do nothing, for the engine where only the
// variables and the bus service matter (threads, timing). The host hands
// simulated receptions to the bus service when it is given one.
#pragma once

#include "hub/bus/rvc_manager.h"
#include "hub/script/script_engine.h"

namespace qx::hub {

struct QuietScriptHost : ScriptEngineHost {
    explicit QuietScriptHost(RVCManager* manager = nullptr) : manager(manager) {}
    void SendFromHub(std::span<const std::uint8_t>) override {}
    void SendFromAddress(std::span<const std::uint8_t>) override {}
    void DistributeCooked(const rvc::CookedFrameRecord& record) override {
        if (manager != nullptr) {
            manager->DistributeCooked(record);
        }
    }
    std::optional<RVCNode> FindNode(std::uint8_t) override { return std::nullopt; }
    std::string ModuleFolder() override { return {}; }
    void ResetDeviceList() override {}
    std::vector<RVCNode> Nodes() override { return {}; }
    std::vector<RVCDevice> Devices() override { return {}; }
    bool Execute(const std::string&, const std::string&, std::string*) override { return false; }
    Link LinkNow() override { return {}; }
    RVCManager* manager;
};

struct QuietScriptUi : ScriptUi {
    void SetStatus(const std::string&) override {}
    void ShowTarget(std::uint8_t) override {}
    void ButtonsChanged() override {}
    void LogChanged(std::size_t) override {}
    void LogDropped(std::size_t) override {}
    void ShowMessage(const qx::platform::OkBox&) override {}
    std::optional<std::string> ChooseMenu(const std::string&) override { return std::nullopt; }
    std::optional<std::string> AskForParams(const std::string&) override { return std::nullopt; }
    std::optional<std::string> ChooseLogFile() override { return std::nullopt; }
    void PrintText(const std::string&) override {}
    void GraphStart(int, int) override {}
    bool GraphAvailable() override { return false; }
    void GraphAddItem(std::uint32_t) override {}
    void GraphSetItemValue(std::size_t, std::uint32_t) override {}
    void GraphAdvance() override {}
    void GraphEnableClose() override {}
};

}  // namespace qx::hub
