// A hub for script tests: sends and started programs are recorded (and
// shown to the variables, as the hub's transmit path does), the device list
// is a plain list, and simulated receptions reach the variables directly,
// as the bus service would after its clients.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "hub/script/script_engine.h"
#include "rvc/mailslot_protocol.h"

namespace qx::hub {

struct FakeScriptHost : ScriptEngineHost {
    explicit FakeScriptHost(DatumList& variables) : variables(variables) {}

    void SendFromHub(std::span<const std::uint8_t> m) override {
        sent.emplace_back(m.begin(), m.end());
        if (const auto request = mailslot::DecodeSendFrame(m)) {
            variables.OnTransmit(*request);
        }
        if (duringSend) {
            duringSend();
        }
    }
    void SendFromAddress(std::span<const std::uint8_t> m) override {
        sent.emplace_back(m.begin(), m.end());
        if (const auto request = mailslot::DecodeSendFromAddress(m)) {
            variables.OnTransmit(*request);
        }
    }
    void DistributeCooked(const rvc::CookedFrameRecord& record) override {
        delivered.push_back(record);
        variables.OnFrame(record);
    }
    std::optional<RVCNode> FindNode(std::uint8_t address) override {
        for (const RVCNode& node : nodes) {
            if (node.address == address) {
                return node;
            }
        }
        return std::nullopt;
    }
    std::string ModuleFolder() override { return "/modules"; }
    void ResetDeviceList() override { ++resets; }
    std::vector<RVCNode> Nodes() override { return nodes; }
    std::vector<RVCDevice> Devices() override { return devices; }
    // "missing" cannot be started.
    bool Execute(const std::string& file, const std::string& parameters,
                 std::string* error) override {
        executed.push_back(file + "|" + parameters);
        *error = "refused";
        return file != "missing";
    }

    Link LinkNow() override { return {connected, epoch, mute}; }

    DatumList& variables;
    bool connected = true;
    std::uint64_t epoch = 0;
    rvc::HubMute mute = rvc::HubMute::kTransmitNormally;
    // Runs inside SendFromHub: an answer that reaches the variables on an
    // adapter thread before the send has returned to the script.
    std::function<void()> duringSend;
    std::vector<std::vector<std::uint8_t>> sent;
    std::vector<rvc::CookedFrameRecord> delivered;
    std::vector<RVCNode> nodes;
    std::vector<RVCDevice> devices;
    std::vector<std::string> executed;
    int resets = 0;
};

}  // namespace qx::hub
