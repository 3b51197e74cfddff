// A simulated fan controller, the module a definition-file tool is tried
// on. It reports four proprietary pages to the service tool's address
// (DGN 0xEF00 to 0xF9: 0x81 supply voltage and fault, 0x82 fan mode, 0x83
// heater enable, 0x85 unit name) and its run time per instance on DGN
// 0x1FEF1, once a second (or at the pace its status schedule is given) and
// at once after every change. It takes the
// matching commands on 0xEF00 to itself (0x02 fan mode, 0x03 heater, 0x05
// unit name, 0x06 0x01 restore defaults, 0x80 keep-alive), run-time
// writes on 0x1FEF0 and the reboot request FD on 0x17F00; settings survive
// a reboot. Its protocol has no acknowledgement: a refused write is
// dropped and the old value goes on being reported.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "rvc/j1939.h"
#include "sim/device_model.h"

namespace qx::sim {

class FanController : public DeviceModel {
  public:
    static constexpr std::uint8_t kAddress = 0x8E;  // "Roof Fan"
    static constexpr std::uint8_t kToolAddress = j1939::kHubAddress;
    static constexpr std::uint32_t kProprietary = kDgnProprietary;  // + destination
    static constexpr std::uint32_t kRunTimeCommand = 0x1FEF0;
    static constexpr std::uint32_t kRunTimeStatus = 0x1FEF1;
    static constexpr std::uint32_t kReset = kDgnReset;  // + destination
    static constexpr unsigned kReportPeriodMs = 1000;
    static constexpr unsigned kRebootOffMs = 500;
    static constexpr const char* kProductId = "SIMCO*FAN 2*FC00008E*1*";
    static constexpr const char* kDefaultName = "FAN-01";

    explicit FanController(std::uint8_t address = kAddress);
    ~FanController() override;

    // What it holds; fan mode 0 off, 1 low, 2 high; heater 0 off, 1 on.
    std::uint8_t fanMode() const;
    std::uint8_t heater() const;
    std::string unitName() const;
    // Minutes, or -1 for an instance it does not have.
    int runTime(std::uint8_t instance) const;
    unsigned keepAlives() const;

    // What a test makes it report.
    void SetFault(bool fault);
    void SetRunTime(std::uint8_t instance, std::uint16_t minutes);  // adds the instance
    void SetFanMode(std::uint8_t mode);

    // The data of a page (0x81, 0x82, 0x83, 0x85) as it is reported.
    std::array<std::uint8_t, 8> Page(std::uint8_t code) const;

  protected:
    void OnCommand(const Message& message, std::uint64_t nowMs) override;
    void OnModelTick(std::uint64_t nowMs) override;
    // Its settings commands and run-time writes; no keep-alive or reboot.
    bool IsWrite(const Message& message) const override;
    void RestoreDefaults() override;
    Every* StatusSchedule() override { return &reports_; }

  private:
    void ReportPage(std::uint8_t code, std::uint64_t nowMs);
    void ReportRunTime(std::uint8_t instance, std::uint64_t nowMs);
    void ReportAll(std::uint64_t nowMs);

    std::uint8_t voltage_ = 250;  // 12.50 V
    bool fault_ = false;
    std::uint8_t fanMode_ = 1;
    std::uint8_t heater_ = 0;
    std::array<std::uint8_t, 6> name_{};
    std::map<std::uint8_t, std::uint16_t> runTimes_{{1, 120}};
    unsigned keepAlives_ = 0;
    Every reports_{kReportPeriodMs};
    bool reportNow_ = true;
};

}  // namespace qx::sim
