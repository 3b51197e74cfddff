// A simulated KV2200 system module at 0x44. It keeps the bytes of every
// proprietary property message it is asked about and answers the tool's
// property requests (page, code n+2, optional unit) with the answer prefix
// (page, code n); a write (page, code n+1, ...) changes the fields it
// carries and is answered with the new status. It keeps the standard
// generator auto-start criteria and tank geometries, answers requests for
// them, broadcasts its clock every second (set on DGN 0x1FFFE), and
// reboots on the RV-C general reset to its address.
//
// As a configured coach (the default) it starts with several features on
// and odd values in every message, yet a choice or time of day the tool
// can read in each setting that holds one; it answers a request without a
// unit number with one answer per input, output, keypad action, segment,
// dimmer or fan level, and broadcasts the standard RV-C status of what it runs (generator
// demand, DC sources, tanks, water pump, floor heat, chassis, environment,
// thermostats, loads, thermometers, solar charger) every second; a command
// to one of those statuses changes it. A blank module starts all zeros.
//
// Writes carry one field with every other bit set; without the module's
// layout the model takes the span of a byte's 0 bits (see Merge), which is
// exact for whole bytes, flags and most narrower fields.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim/clock.h"
#include "sim/device_model.h"

namespace qx::sim {

enum class Kv2200Setup { kBlank, kCoach };

class Kv2200Device : public DeviceModel {
  public:
    static constexpr std::uint8_t kAddress = 0x44;  // "Control Panel"

    explicit Kv2200Device(std::uint8_t address = kAddress, Kv2200Setup setup = Kv2200Setup::kCoach);
    ~Kv2200Device() override;

    // The bytes after the answer prefix (page, code[, unit]) of a message,
    // or empty when it was never asked for or written.
    std::vector<std::uint8_t> Property(const std::vector<std::uint8_t>& answerPrefix) const;
    void SetProperty(const std::vector<std::uint8_t>& answerPrefix,
                     std::vector<std::uint8_t> bytes);
    std::string cloneName() const;
    // The criterion status of criterion n (1 to 13): 8 data bytes.
    std::array<std::uint8_t, 8> criterion(std::uint8_t n) const;
    // The tank geometry status of tank 0 to 2: 19 data bytes.
    std::vector<std::uint8_t> geometry(std::uint8_t tank) const;
    // Everything the module holds, for comparing two modules.
    std::map<std::vector<std::uint8_t>, std::vector<std::uint8_t>> properties() const;
    // The last standard status broadcast on `dgn` for `instance` (byte 0),
    // or empty.
    std::vector<std::uint8_t> Status(std::uint32_t dgn, std::uint8_t instance) const;

  protected:
    bool OnModelRequest(std::uint32_t dgn, std::uint8_t requester, bool global,
                        std::uint64_t nowMs) override;
    void OnCommand(const Message& message, std::uint64_t nowMs) override;
    void OnModelTick(std::uint64_t nowMs) override;
    // Property writes, criterion, geometry and status commands; a refused
    // property write is answered with the value the module keeps.
    bool IsWrite(const Message& message) const override;
    void OnRefused(const Message& message, std::optional<std::uint8_t> code,
                   std::uint64_t nowMs) override;
    void RestoreDefaults() override;
    // Its statuses and its clock go out together on this schedule.
    Every* StatusSchedule() override { return &broadcasts_; }

  private:
    static constexpr std::uint32_t kCriterionStatus = 0x1FEFE;
    static constexpr std::uint32_t kCriterionCommand = 0x1FEFD;
    static constexpr std::uint32_t kCriterionTimers = 0x1FED2;
    static constexpr std::uint32_t kGeometryStatus = 0x1FFB5;
    static constexpr std::uint32_t kGeometryCommand = 0x1FFB4;
    static constexpr std::uint32_t kDateTimeStatus = 0x1FFFF;
    static constexpr std::uint32_t kDateTimeCommand = 0x1FFFE;
    static constexpr std::uint32_t kGeneratorDemand = 0x1FF80;
    static constexpr std::uint32_t kGeneratorStartConfigCommand = 0x1FFD8;
    static constexpr std::uint32_t kGeneratorStartConfigStatus = 0x1FFD9;
    static constexpr std::uint32_t kDemandConfigStatus = 0x1FED4;
    static constexpr std::uint32_t kDemandConfigCommand = 0x1FED5;
    static constexpr std::uint32_t kRevisionRequest = 0x1FD96;
    static constexpr std::uint32_t kRevisionStatus = 0x1FD97;
    // The clone file name: 5 characters a frame after a count/offset byte.
    static constexpr std::uint8_t kNamePage = 0x02;
    static constexpr std::uint8_t kNameAnswer = 0x0C;
    static constexpr std::size_t kFrame = 8;

    // `apply` false: a refused write, answered without being taken.
    void OnProprietary(const Message& message, std::uint64_t nowMs, bool apply = true);
    void SendProperty(const std::vector<std::uint8_t>& prefix, std::uint8_t to,
                      std::uint64_t nowMs);
    void SendCloneName(std::uint8_t to, std::uint64_t nowMs);
    std::vector<std::uint8_t>& StateOf(const std::vector<std::uint8_t>& prefix);
    void ConfigureCoach();
    void BroadcastStatus(std::uint64_t nowMs);

    Kv2200Setup setup_;
    std::map<std::vector<std::uint8_t>, std::vector<std::uint8_t>> properties_;
    // What a configured coach holds before anyone asks: whole messages by
    // answer prefix (any other message gets a pattern of odd values).
    std::map<std::vector<std::uint8_t>, std::vector<std::uint8_t>> coach_;
    // The standard statuses it broadcasts: (DGN, instance) -> data.
    std::map<std::pair<std::uint32_t, std::uint8_t>, std::vector<std::uint8_t>> status_;
    // (page, answer code) -> prefix length learnt from the requests.
    std::map<std::pair<std::uint8_t, std::uint8_t>, std::size_t> prefixLength_;
    std::string cloneName_;
    std::array<std::array<std::uint8_t, 8>, 14> criteria_{};
    std::array<std::vector<std::uint8_t>, 3> geometry_;
    std::optional<std::uint64_t> lastClockMs_;
    SimClock clock_;
    Every broadcasts_{1000};
};

}  // namespace qx::sim
