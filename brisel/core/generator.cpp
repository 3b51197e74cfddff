/*
 * Builds the generator status dialog's contents: the control table, the twelve readings formatted
 * from the two generator status records, and which controls the generator kind enables. Also turns
 * typed hours into the run-time reset command, or into a refusal text. CrankCore shows the
 * generator start settings that Tick requests (DGN 0x1FFD9) and steps them. It sends each change
 * as a 0x1FFD8 frame that carries one setting byte.
 */
#include "brisel/core/generator.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "brisel/core/module_limits.h"
#include "brisel/core/text_format.h"
#include "brisel/core/typed_number.h"
#include "toolkit/link/notice_text.h"

namespace qx::brisel {

const std::array<GenControlInfo, kGenControlCount>& GenControls() {
    // Entries follow GenControl's order, matching the indexing by static_cast<int>(control) used
    // elsewhere. The hours field has no label.
    static const std::array<GenControlInfo, kGenControlCount> kControls = {{
        {GenControl::Status, 1024, "Status"},
        {GenControl::RunTime, 1026, "Run Time"},
        {GenControl::LoadPercent, 1038, "% Load"},
        {GenControl::BatteryVoltage, 1040, "Battery Voltage"},
        {GenControl::TempShutdown, 1041, "Temp Shutdown"},
        {GenControl::OilShutdown, 1043, "Oil Shutdown"},
        {GenControl::OilLevel, 1052, "Oil Level"},
        {GenControl::CautionLamp, 1047, "Caution Lamp"},
        {GenControl::CoolantTemp, 1048, "Coolant Temp"},
        {GenControl::OilPressure, 1049, "Oil Pressure"},
        {GenControl::Rpm, 1050, "RPMs"},
        {GenControl::FuelRate, 1051, "Fuel Rate"},
        {GenControl::RunTimeHours, 1033, ""},
        {GenControl::ResetRunTime, 1032, "Reset Run Time"},
    }};
    return kControls;
}

std::array<std::string, kGenTextCount> GeneratorTexts(const ModuleState& s) {
    const auto& g = s.GeneratorStatus;
    const auto& g2 = s.GeneratorStatus2;
    // The scale is applied before formatting: an oil pressure of 200 reads 200 × 0.145 = "29 PSI",
    // and a fuel rate of 7.56 reads 7.56 / 3.78 = "2.00 gph".
    const auto real = [](const Real& field, const char* format, double scale) {
        return ReceivedText(field,
                            [format, scale](float v) { return Formatted(format, v * scale); });
    };
    const auto lamp = [](const Byte& field) { return ReceivedText(field, TwoBitText); };
    // The texts come in GenControl order, from Status to FuelRate, covering the first
    // kGenTextCount controls.
    return {
        ReceivedText(g.Status,
                     [](unsigned status) {
                         char text[16];
                         // The status is shown as two hex digits: 10 reads "0a".
                         std::snprintf(text, sizeof text, "%02x", status);
                         return std::string(text);
                     }),
        ReceivedText(g.RunTime,
                     [](std::uint32_t minutes) {
                         char text[48];
                         // For example, 125 minutes reads "2 h 5 m".
                         std::snprintf(text, sizeof text, "%u h %u m", minutes / 60, minutes % 60);
                         return std::string(text);
                     }),
        real(g.LoadPercent, "%.0f", 1.0),
        real(g.StartBatteryVolts, "%.1f V", 1.0),
        lamp(g2.TempShutdown),
        lamp(g2.OilShutdown),
        lamp(g2.OilLevel),
        lamp(g2.CautionLamp),
        real(g2.CoolantTempF, "%.0f F", 1.0),
        real(g2.OilPressure, "%.0f PSI", 0.145),
        real(g2.EngineRpm, "%.0f RPM", 1.0),
        real(g2.FuelRate, "%.2f gph", 1.0 / 3.78),
    };
}

std::optional<std::array<bool, kGenControlCount>> GeneratorEnabling(const FeatureFlags& flags) {
    using C = GenControl;
    // Both branches below set all fourteen controls, so the false starting values never show
    // through.
    std::array<bool, kGenControlCount> on{};
    auto set = [&on](std::initializer_list<C> controls, bool value) {
        for (C c : controls) {
            on[static_cast<int>(c)] = value;
        }
    };
    // NonRvcGen is checked first, so it takes precedence when Onan is also set.
    if (flags.NonRvcGen.value != 0) {
        // With J1939 the four engine readings are on and the run-time reset is off; without J1939
        // it is the reverse.
        const bool w = flags.WithJ1939.value != 0;
        set({C::BatteryVoltage, C::CoolantTemp, C::OilPressure, C::Rpm}, w);
        set({C::CautionLamp, C::FuelRate, C::LoadPercent, C::OilLevel, C::OilShutdown,
             C::TempShutdown},
            false);
        set({C::RunTime, C::Status, C::RunTimeHours}, true);
        set({C::ResetRunTime}, !w);
        return on;
    }
    if (flags.Onan.value != 0) {
        set({C::CoolantTemp, C::LoadPercent, C::Rpm, C::RunTime, C::Status, C::RunTimeHours,
             C::ResetRunTime},
            true);
        set({C::BatteryVoltage, C::CautionLamp, C::FuelRate, C::OilLevel, C::OilPressure,
             C::OilShutdown, C::TempShutdown},
            false);
        return on;
    }
    // With neither flag set, the caller keeps the enabling it already has.
    return std::nullopt;
}

std::variant<SentFrame, std::string> ResetRunTimeFrame(const std::string& hoursText) {
    // The module's run time in minutes, a 32-bit word below its reserved top values.
    constexpr std::uint64_t kMaxMinutes = 4294967290;
    // The text is joined at compile time. The hour limit is 4294967290 / 60 = 71582788 by integer
    // division, while the actual check below is on minutes.
    static const std::string kRefusal =
        qx::toolkit::kJoinedText<"Run Time: enter a number of hours from 0 to ",
                                 qx::toolkit::NumberText<kMaxMinutes / 60>(), " (0 to ",
                                 qx::toolkit::NumberText<kMaxMinutes>(), " minutes).">.chars;
    const auto read = ReadDecimal(hoursText);
    // Text that ReadDecimal cannot read gets the same refusal as an out-of-range value.
    if (!read) {
        return kRefusal;
    }
    const double hours = *read;
    const double exact = hours * 60.0;
    // The range is checked in minutes, so -1 hours and anything above 4294967290 minutes are both
    // refused.
    if (exact < 0.0 || exact > static_cast<double>(kMaxMinutes)) {
        return kRefusal;
    }
    // The module counts whole minutes: a part of one would be cut off.
    if (std::fabs(exact - std::round(exact)) > 1e-6) {
        return qx::values::FormatC(
            "Run Time: %g hours is not a whole number of minutes; the nearest are %.0f and %.0f "
            "minutes. Nothing was sent.",
            hours, std::floor(exact), std::floor(exact) + 1);
    }
    // For example, 1.5 hours gives 90 minutes, which is sent little-endian after the code as E1 5A
    // 00 00 00 FF FF FF.
    const double minutes = std::round(exact);
    const auto value = static_cast<std::uint32_t>(minutes);
    return Built(kCommandDgn,
                 {0xE1, static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                  static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)});
}

std::string GeneratorCore::ResetRunTime(const std::string& hoursText) const {
    auto result = ResetRunTimeFrame(hoursText);
    // An empty return tells the caller that the frame went out.
    if (auto* frame = std::get_if<SentFrame>(&result)) {
        c_.Send(*frame);
        return {};
    }
    return std::get<std::string>(result);
}

std::string GensetTypeText(unsigned type) {
    switch (type) {
        case 1:
            return "1 - Run / Crank";
        case 2:
            return "2 - Crank / Glow+Stop";
        case 3:
            return "3 - Preheat+Start / Prime+Stop";
        case 4:
            return "4 - Single Input";
        case 5:
            return "5 - Crank/Stop w/ Crank Signal";
        default:
            return "Unknown";
    }
}

CrankCore::View CrankCore::Refresh() const {
    const auto& g = c_.state.GeneratorStartConfig;
    // Each time setting reads as whole seconds, for example "5 Sec".
    auto seconds = [](const Byte& b) {
        return ReceivedText(b, [](unsigned v) { return std::to_string(v) + " Sec"; });
    };
    return {ReceivedText(g.GensetType, GensetTypeText), seconds(g.PreCrank), seconds(g.MaxCrank),
            seconds(g.StopTime)};
}

void CrankCore::SendByte(int byte, std::uint8_t value) const {
    // Every byte except the one given stays 0xFF. The byte index is the field: 0 for the type, 1
    // to 3 for pre-crank, max crank and stop time.
    SentFrame frame = Built(0x1FFD8, {});
    frame.data[byte] = value;
    c_.Send(frame);
}

void CrankCore::TypeUp() const {
    // When the module has not reported the type, StepBase gives nothing and no frame is sent.
    const auto base = c_.StepBase(c_.state.GeneratorStartConfig.GensetType, "Gen Type");
    if (base) {
        // The type only steps upward, through 1 to limits::kGensetTypes, and cycles at the end.
        constexpr limits::StepRule kRule{1, limits::kGensetTypes, 1, limits::AtEnd::kCycle};
        SendByte(0, static_cast<std::uint8_t>(*limits::Next(kRule, *base, true)));
    }
}

void CrankCore::Step(int byte, bool up) const {
    const auto& g = c_.state.GeneratorStartConfig;
    static const char* const kNames[] = {"", "PreCrank Time", "Max Crank Time", "Stop Time"};
    // Only bytes 1 to 3 arrive here, so kNames[0] is never used. The type goes through TypeUp.
    const Byte& field = byte == 1 ? g.PreCrank : byte == 2 ? g.MaxCrank : g.StopTime;
    const auto base = c_.StepBase(field, kNames[byte]);
    if (!base) {
        return;
    }
    SendByte(byte, static_cast<std::uint8_t>(*limits::Next({0, limits::kByte}, *base, up)));
}

}  // namespace qx::brisel
