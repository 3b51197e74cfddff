// The generator status dialog's texts, enabling and run-time reset, and the
// crank settings dialog's texts and steppers.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <variant>

#include "brisel/core/dialog_core.h"

namespace qx::brisel {

// The generator dialog's edit controls, in the order of their texts.
enum class GenControl {
    Status,          // 1024
    RunTime,         // 1026
    LoadPercent,     // 1038
    BatteryVoltage,  // 1040
    TempShutdown,    // 1041
    OilShutdown,     // 1043
    OilLevel,        // 1052
    CautionLamp,     // 1047
    CoolantTemp,     // 1048
    OilPressure,     // 1049
    Rpm,             // 1050
    FuelRate,        // 1051
    RunTimeHours,    // 1033, the hours typed for "Reset Run Time"
    ResetRunTime,    // button 1032
};
constexpr int kGenControlCount = 14;
constexpr int kGenTextCount = 12;

struct GenControlInfo {
    GenControl control;
    int id;
    const char* label;
};
const std::array<GenControlInfo, kGenControlCount>& GenControls();

std::array<std::string, kGenTextCount> GeneratorTexts(const ModuleState& state);

// Which controls the generator kind enables; nullopt leaves them as they are.
std::optional<std::array<bool, kGenControlCount>> GeneratorEnabling(const FeatureFlags& flags);

// The run-time reset from the hours typed: the frame, or the message that
// refuses the text.
std::variant<SentFrame, std::string> ResetRunTimeFrame(const std::string& hoursText);

class GeneratorCore {
  public:
    explicit GeneratorCore(const DialogContext& context) : c_(context) {}
    // Every tick: the status request.
    void Tick() const { c_.Send(Command(0xF4)); }
    void Start() const { c_.Send(Built(0x1FEFF, {0x51})); }
    void Stop() const { c_.Send(Built(0x1FEFF, {0x50})); }
    void DirectStart() const { c_.Send(Built(0x1FFDA, {0x01})); }
    void DirectStop() const { c_.Send(Built(0x1FFDA, {0x00})); }
    // Empty on success, else the message for the box.
    std::string ResetRunTime(const std::string& hoursText) const;

  private:
    DialogContext c_;
};

std::string GensetTypeText(unsigned type);

class CrankCore {
  public:
    explicit CrankCore(const DialogContext& context) : c_(context) {}

    struct View {
        std::string type, preCrank, maxCrank, stopTime;
    };
    View Refresh() const;
    // Every tick: the request for the crank settings.
    void Tick() const { c_.Send(RequestFor(0x1FFD9)); }

    void TypeUp() const;
    void PreCrankUp() const { Step(1, true); }
    void PreCrankDown() const { Step(1, false); }
    void MaxCrankUp() const { Step(2, true); }
    void MaxCrankDown() const { Step(2, false); }
    void StopTimeUp() const { Step(3, true); }
    void StopTimeDown() const { Step(3, false); }

  private:
    void Step(int byte, bool up) const;
    void SendByte(int byte, std::uint8_t value) const;

    DialogContext c_;
};

}  // namespace qx::brisel
