// The PX300's 426 report items, built once per run in a fixed order, and the
// page slots through which the three tab pages reach them.
#pragma once

#include <array>
#include <cstddef>

#include "vontar/items/context.h"

namespace qx::vontar {

class ReportItem;

inline constexpr std::size_t kThermostats = 10;
inline constexpr std::size_t kChannels = 10;

// The climate page's single settings, in build order.
enum class ClimateSetting : std::size_t {
    kBypassValveType,
    kGlobalDeadband,
    kHotWaterRunafter,
    kHeatRunafter,
    kInactivityTimeout,
    kInactivityRuntime,
    kBattThermOverride,
    kExerciserDemand,
    kExerciserArmed,
    kExerciserSunday,  // then Monday to Saturday
    kExerciserHour = kExerciserSunday + 7,
    kExerciserMinute,
    kExerciserRunTime,
    kCount,
};

// The high-side page's per-channel families, in the page's member order.
enum class ChannelFamily : std::size_t {
    kType,
    kGroup1,  // to kGroup6
    kInstance = kGroup1 + 6,
    kData1,  // to kData3
    kSlowCapacity = kData1 + 3,
    kFastCapacity,
    kOvercurrent,
    kHardOvercurrent,
    kFastOvercurrent,
    kSlowOvercurrent,
    kTemp,
    kMeanVoltage,
    kInstCurrent,
    kBonusSlowCap,
    kBonusFastCap,
    kPwmFrequency,
    kMinVoltage,
    kMaxVoltage,
    kInstVoltage,
    kMinCurrent,
    kMaxCurrent,
    kMeanCurrent,
    kCurrentLevel,
    kWhiteLevel,
    kRedLevel,
    kGreenLevel,
    kBlueLevel,
    kLoadState,
    kCount,
};

// The serial page's items, in build order.
enum class SerialItem : std::size_t {
    kHellaInstance,
    kWaterHeaterInstance,
    kAirHeaterInstance,
    kDeviceType,
    kThermostatInstance,
    kLinFrameInterval,
    kLinBusConnection,
    kPanelStatus,
    kWaterHeaterError,
    kFurnaceError,
    kWaterHeaterMode,
    kWaterHeaterSetPoint,
    kWaterHeaterLevel,
    kFurnaceMode,
    kFurnaceHeatSource,
    kFurnaceOutLevel,
    kFurnaceDeadBand,
    kThermostatMode,
    kThermostatSetPoint,
    kAmbientTemp,
    kCount,
};

struct ClimateSlots {
    std::array<ReportItem*, kThermostats> opmode{};
    std::array<ReportItem*, kThermostats> fanSpeed{};
    std::array<ReportItem*, kThermostats> setPoint{};
    std::array<ReportItem*, static_cast<std::size_t>(ClimateSetting::kCount)> settings{};

    ReportItem* operator[](ClimateSetting s) const { return settings[static_cast<std::size_t>(s)]; }
};

struct HighSideSlots {
    ReportItem* unitId = nullptr;
    std::array<ReportItem*, 6> groupSync{};
    std::array<std::array<ReportItem*, kChannels>, static_cast<std::size_t>(ChannelFamily::kCount)>
        channel{};

    // Channel index 0 to 9.
    ReportItem* At(ChannelFamily f, std::size_t index) const {
        return channel[static_cast<std::size_t>(f)][index];
    }
};

struct SerialSlots {
    std::array<ReportItem*, static_cast<std::size_t>(SerialItem::kCount)> items{};

    ReportItem* operator[](SerialItem s) const { return items[static_cast<std::size_t>(s)]; }
};

struct Catalogue {
    ClimateSlots climate;
    HighSideSlots highSide;
    SerialSlots serial;
};

inline constexpr std::size_t kCatalogueSize = 426;

// Builds every item into the context's item list (which must be empty, the
// target address already known), fills the page slots and the channel name
// map.
Catalogue BuildCatalogue(VontarContext& context);

}  // namespace qx::vontar
