// The generator auto-start criteria and the generator demand record,
// decoded from the module's criterion status (DGN 0x1FEFE) and demand status
// (DGN 0x1FF80) frames.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "brisel/core/field_rules.h"
#include "brisel/core/frames.h"

namespace qx::brisel {

constexpr std::uint32_t kCriterionStatusDgn = 0x1FEFE;
constexpr std::uint32_t kCriterionCommandDgn = 0x1FEFD;
constexpr std::uint32_t kGenDemandStatusDgn = 0x1FF80;

// A criterion without settings ("External Trigger"); the base of the others.
class AGSCriterion {
  public:
    virtual ~AGSCriterion() = default;
    virtual void Decode(const ReceivedFrame& frame);

    Byte ArmStatus;  // data[1] bits 2-3
    Byte RunStatus;  // data[1] bits 0-1
};

// Auto-charger, AC backup and top-off: instance, trigger and time.
class AGSAutoCharger : public AGSCriterion {
  public:
    void Decode(const ReceivedFrame& frame) override;

    Byte Instance;
    Word Trigger;
    Byte Time;
};
using AGSAutoBackup = AGSAutoCharger;
using AGSTopoff = AGSAutoCharger;

class AGSAutoTemp : public AGSAutoCharger {
  public:
    void Decode(const ReceivedFrame& frame) override;

    Byte DeadBand;
};

// State of charge: the trigger's low byte is the start percent, the high
// byte the stop percent, read together as one 16-bit value.
class AGSSOC : public AGSAutoCharger {};

// Top-off by state of charge: the trigger is data[4] alone.
class AGSSOCTopoff : public AGSAutoCharger {
  public:
    void Decode(const ReceivedFrame& frame) override;
};

class AGSExerciser : public AGSCriterion {
  public:
    void Decode(const ReceivedFrame& frame) override;

    std::array<Byte, 7> Days;  // Sunday first
    Byte StartHour, StartMinute, RunTime;
};

class AGSUserSwitch : public AGSCriterion {
  public:
    void Decode(const ReceivedFrame& frame) override;

    Byte Delay;
};

struct GenDemandStatus {
    Byte Demand, QuietTimeOverride, ExternalActivity, InternalDemand, NetworkDemand, ManualOverride,
        InQuietTime, GeneratorLock, QuietTimeBeginHour, QuietTimeBeginMinute, QuietTimeEndHour,
        QuietTimeEndMinute, MinCycleTime;

    void Decode(const ReceivedFrame& frame);
};

// The criterion objects, reached by their criterion number. Number 10 is
// the same object as number 0: the SOC top-off's commands use 10.
class GenStartCriteria {
  public:
    GenStartCriteria();
    GenStartCriteria(const GenStartCriteria&) = delete;
    GenStartCriteria& operator=(const GenStartCriteria&) = delete;

    static constexpr std::size_t kCount = 11;

    AGSCriterion* operator[](std::size_t number) const {
        return number < kCount ? table_[number] : nullptr;
    }

    // Nothing the module reported counts any more (its restart, its
    // silence): every criterion back to not received.
    void Forget();

    // Decodes a criterion status frame; returns its log line
    // ("%02X - %02X" with data[0] and data[6]), which every frame gets.
    std::string DecodeStatus(const ReceivedFrame& frame);

    AGSSOCTopoff socTopoff;
    AGSAutoCharger mainCharger, secondaryCharger;
    AGSAutoTemp autoTemp;
    AGSAutoBackup acBackup;
    AGSTopoff topoff;
    AGSExerciser exerciser;
    AGSUserSwitch userSwitch;
    AGSCriterion externalTrigger;
    AGSSOC soc;

  private:
    std::array<AGSCriterion*, kCount> table_;
};

// A criterion command: data[0] the number, data[1] the arm status (0xF4
// arm, 0xF0 disarm, 0xFC unchanged), everything else 0xFF.
SentFrame CriterionCommand(std::uint8_t number, std::uint8_t status = 0xFC);

}  // namespace qx::brisel
