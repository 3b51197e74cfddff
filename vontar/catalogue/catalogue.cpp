/*
 * Builds the catalogue of report items from four static row tables, expanding each family row into
 * ten numbered items, and then links items to one another. Build turns a Row into a byte, nibble,
 * word, six-bit or flag item, puts the index into its name, specs and label, and hands it to the
 * context. The Catalogue keeps only pointers to those items. BuildCatalogue runs the tables in a
 * fixed order, so each item's position follows its table position. Once every slot is filled, it
 * fills the context's channel name map and basis entries, which read those slots.
 */
#include "vontar/catalogue/catalogue.h"

#include <cstdio>
#include <memory>
#include <string>

#include "vontar/items/report_item.h"

namespace qx::vontar {

namespace {

// Option lists of #value=text pairs, passed to items as their format in place of a printf pattern.
constexpr const char* kThermostatModes = "#0=Off#1=Cool#2=Heat#3=Auto#4=Fan";
constexpr const char* kBypassValve = "#0=Normal#1=Inverted";
constexpr const char* kChannelTypes =
    "#0=None#1=Dimmer#2=DC Load#3=Water Pump#4=RGB Dim White#5=RGB Dim Red#6=RGB Dim Green"
    "#7=RGB Dim Blue#8=Always On#9=Chem Dispense#10=DC Motor#11=Slave Dimmer#12=Slave DC Load"
    "#13=Awning#14=Generic Tstat#15=Webasto Tstat#16=Webasto T90 Furnc#17=AutoFill"
    "#18=Generic Valve";
constexpr const char* kPwmFrequencies =
    "#0=4 kHz#1=2 kHz#2=1 kHz#3=500 Hz#4=250 Hz#5=125 Hz#6=62.5 Hz#7=31.25 Hz#8=15.625 Hz"
    "#9=~8 Hz#10=~4 Hz#11=~2 Hz#12=~1 Hz#13=~.5 Hz";
constexpr const char* kPlaceholder = "#0=TBD";
constexpr const char* kLinThermostatModes = "#0=Off#1=--#2=Heat";

// Scale and offset shared by every W row; global_deadband reuses the scale with offset 0.
constexpr float kTempScale = 0.05625f;
constexpr float kTempOffset = -459.4f;

// One constructor call, or ten for a family. Kinds: B byte, N nibble,
// W word, V six-bit, F flag (format is then the on text). In a family's name
// and label NN is the index in two decimal digits; in its specs XX is the
// channel in two hexadecimal digits.
struct Row {
    // Chooses the item class in Build; B and any letter not listed there give a ReportByte.
    char kind;
    const char* name;
    // A printf pattern or option list for B, N, W and V rows; for F rows the text shown when the
    // flag is set.
    const char* format;
    // Empty where the row has no command; Expand leaves its ## untouched.
    const char* command;
    // Every row has one, while command may be empty.
    const char* monitor;
    // Scale and offset go to every non-flag item; flag rows carry 0 and Build does not pass them.
    float scale;
    float offset;
    // Null skips SetLabel, leaving the item's label as constructed.
    const char* label;
    // Read only for F rows.
    const char* offText;
    // Read only for rows of kChannelFamilies, where it picks the slot array; every other table
    // uses kNoFamily.
    ChannelFamily family;  // for the high-side channel families
};

// kCount is one past the last family, so this value names no slot and must never index
// HighSideSlots::channel.
constexpr ChannelFamily kNoFamily = ChannelFamily::kCount;

// Builds 1-30: the three thermostat families, then 31-49 one row each.
const Row kClimate[] = {
    {'N', "thermostat_NN_opmode", kThermostatModes, "1FEF9 00 FF 2 1", "1FFE2:00 [N21]", 1, 0,
     nullptr, nullptr, kNoFamily},
    {'B', "thermostat_NN_fan_speed", "%3.0f", "", "1FFE2:00 [B3]", 1, 0, nullptr, nullptr,
     kNoFamily},
    {'W', "thermoheat_NN_set_point", "%3.0f", "1FEF9 00 FF 4", "1FFE2:00 [W4]", kTempScale,
     kTempOffset, nullptr, nullptr, kNoFamily},
};

// Row i is stored in settings[i], so order and length must follow ClimateSetting: 19 rows for
// kCount 19.
const Row kClimateSettings[] = {
    {'B', "bypass_valve_type", kBypassValve, "0EF## 11 FF 2", "0EFF9:10 [B2]", 1, 0, nullptr,
     nullptr, kNoFamily},
    {'B', "global_deadband", "%3.0f F", "0EF## 11 FF 3", "0EFF9:10 [B3]", kTempScale, 0, nullptr,
     nullptr, kNoFamily},
    {'B', "hot_water_runafter", "%3.0f s", "0EF## 11 FF 4", "0EFF9:10 [B4]", 1, 0, nullptr, nullptr,
     kNoFamily},
    {'B', "heat_runafter", "%3.0f s", "0EF## 11 FF 5", "0EFF9:10 [B5]", 1, 0, nullptr, nullptr,
     kNoFamily},
    {'B', "inactivity_timeout", "%3.0f m", "0EF## 11 FF 6", "0EFF9:10 [B6]", 1, 0, nullptr, nullptr,
     kNoFamily},
    {'B', "inactivity_runtime", "%3.0f s", "0EF## 11 FF 7", "0EFF9:10 [B7]", 1, 0, nullptr, nullptr,
     kNoFamily},
    {'F', "batt_therm_ovrride", "Yes", "0EF## 11 FF 8 1", "0EFF9:10 [F81]", 0, 0, nullptr, "No",
     kNoFamily},
    {'F', "exerciser_demand", "Exercising", "", "0EFF9:12 [F21]", 0, 0, nullptr, "Inactive",
     kNoFamily},
    {'F', "exerciser_armed", "On", "0EF## 13 FF 2 3", "0EFF9:12 [F23]", 0, 0, nullptr, "Off",
     kNoFamily},
    {'F', "exerciser_sunday", "On", "0EF## 13 FF 4 1", "0EFF9:12 [F41]", 0, 0, nullptr, "Off",
     kNoFamily},
    {'F', "exerciser_monday", "On", "0EF## 13 FF 4 3", "0EFF9:12 [F43]", 0, 0, nullptr, "Off",
     kNoFamily},
    {'F', "exerciser_tuesday", "On", "0EF## 13 FF 4 5", "0EFF9:12 [F45]", 0, 0, nullptr, "Off",
     kNoFamily},
    {'F', "exerciser_wednesday", "On", "0EF## 13 FF 4 7", "0EFF9:12 [F47]", 0, 0, nullptr, "Off",
     kNoFamily},
    {'F', "exerciser_thursday", "On", "0EF## 13 FF 5 1", "0EFF9:12 [F51]", 0, 0, nullptr, "Off",
     kNoFamily},
    {'F', "exerciser_friday", "On", "0EF## 13 FF 5 3", "0EFF9:12 [F53]", 0, 0, nullptr, "Off",
     kNoFamily},
    {'F', "exerciser_saturday", "On", "0EF## 13 FF 5 5", "0EFF9:12 [F55]", 0, 0, nullptr, "Off",
     kNoFamily},
    {'B', "exerciser_hour", "%3.0f", "0EF## 13 FF 6", "0EFF9:12 [B6]", 1, 0, nullptr, nullptr,
     kNoFamily},
    {'B', "exerciser_minute", "%3.0f", "0EF## 13 FF 7", "0EFF9:12 [B7]", 1, 0, nullptr, nullptr,
     kNoFamily},
    {'B', "exerciser_run_time", "%4.0f m", "0EF## 13 FF 8", "0EFF9:12 [B8]", 1, 0, nullptr, nullptr,
     kNoFamily},
};

// Builds 50-56.
const Row kHighSideGeneral[] = {
    {'B', "unit_id", "%3.0f", "0EF## 1D FF 2", "0EFF9:1C [B2]", 1, 0, "Unit ID", nullptr,
     kNoFamily},
    {'F', "group1_sync", "Master", "0EF## 1D FF 3 1", "0EFF9:1C [F31]", 0, 0, "Group 1 Sync",
     "Slave/Local", kNoFamily},
    {'F', "group2_sync", "Master", "0EF## 1D FF 3 3", "0EFF9:1C [F33]", 0, 0, "Group 2 Sync",
     "Slave/Local", kNoFamily},
    {'F', "group3_sync", "Master", "0EF## 1D FF 3 5", "0EFF9:1C [F35]", 0, 0, "Group 3 Sync",
     "Slave/Local", kNoFamily},
    {'F', "group4_sync", "Master", "0EF## 1D FF 3 7", "0EFF9:1C [F37]", 0, 0, "Group 4 Sync",
     "Slave/Local", kNoFamily},
    {'F', "group5_sync", "Master", "0EF## 1D FF 4 1", "0EFF9:1C [F41]", 0, 0, "Group 5 Sync",
     "Slave/Local", kNoFamily},
    {'F', "group6_sync", "Master", "0EF## 1D FF 4 3", "0EFF9:1C [F43]", 0, 0, "Group 6 Sync",
     "Slave/Local", kNoFamily},
};

using F = ChannelFamily;

// Builds 57-406: 35 families of ten, in build order.
const Row kChannelFamilies[] = {
    {'B', "channel_NN_type", kChannelTypes, "0EF## 1F XX 3", "0EFF9:1E:XX [B3]", 1, 0,
     "Channel NN Type", nullptr, F::kType},
    {'B', "channel_NN_instance", "%3.0f", "0EF## 1F XX 4", "0EFF9:1E:XX [B4]", 1, 0, "Instance",
     nullptr, F::kInstance},
    {'B', "channel_NN_data_1", "%3.0f %%", "0EF## 1F XX 5", "0EFF9:1E:XX [B5]", 0.5f, 0, nullptr,
     nullptr, F::kData1},
    {'B', "channel_NN_data_2", "%3.0f %%", "0EF## 1F XX 6", "0EFF9:1E:XX [B6]", 0.5f, 0, nullptr,
     nullptr, static_cast<F>(static_cast<std::size_t>(F::kData1) + 1)},
    {'B', "channel_NN_data_3", "%3.0f %%", "0EF## 1F XX 7", "0EFF9:1E:XX [B7]", 0.5f, 0, nullptr,
     nullptr, static_cast<F>(static_cast<std::size_t>(F::kData1) + 2)},
    {'B', "channel_NN_group_1", "%3.0f %%", "0EF## 19 XX 3", "0EFF9:18:XX [B3]", 0.5f, 0, "Group 1",
     nullptr, F::kGroup1},
    {'B', "channel_NN_group_2", "%3.0f %%", "0EF## 19 XX 4", "0EFF9:18:XX [B4]", 0.5f, 0, "Group 2",
     nullptr, static_cast<F>(static_cast<std::size_t>(F::kGroup1) + 1)},
    {'B', "channel_NN_group_3", "%3.0f %%", "0EF## 19 XX 5", "0EFF9:18:XX [B5]", 0.5f, 0, "Group 3",
     nullptr, static_cast<F>(static_cast<std::size_t>(F::kGroup1) + 2)},
    {'B', "channel_NN_group_4", "%3.0f %%", "0EF## 19 XX 6", "0EFF9:18:XX [B6]", 0.5f, 0, "Group 4",
     nullptr, static_cast<F>(static_cast<std::size_t>(F::kGroup1) + 3)},
    {'B', "channel_NN_group_5", "%3.0f %%", "0EF## 19 XX 7", "0EFF9:18:XX [B7]", 0.5f, 0, "Group 5",
     nullptr, static_cast<F>(static_cast<std::size_t>(F::kGroup1) + 4)},
    {'B', "channel_NN_group_6", "%3.0f %%", "0EF## 19 XX 8", "0EFF9:18:XX [B8]", 0.5f, 0, "Group 6",
     nullptr, static_cast<F>(static_cast<std::size_t>(F::kGroup1) + 5)},
    {'N', "ch_NN_slow_capacity", "%3.0f A", "0EF## 1B XX 3 1", "0EFF9:1A:XX [N31]", 1, 0,
     "Slow Capacity", nullptr, F::kSlowCapacity},
    {'N', "ch_NN_fast_capacity", "%3.0f A", "0EF## 1B XX 3 5", "0EFF9:1A:XX [N35]", 1, 0,
     "Fast Capacity", nullptr, F::kFastCapacity},
    {'F', "ch_NN_overcurrent", "Tripped", "", "0EFF9:1A:XX [F51]", 0, 0, nullptr, "Ok",
     F::kOvercurrent},
    {'F', "ch_NN_hard_overcurrent", "Tripped", "", "0EFF9:1A:XX [F53]", 0, 0, nullptr, "Ok",
     F::kHardOvercurrent},
    {'F', "ch_NN_fast_overcurrent", "Tripped", "", "0EFF9:1A:XX [F55]", 0, 0, nullptr, "Ok",
     F::kFastOvercurrent},
    {'F', "ch_NN_slow_overcurrent", "Tripped", "", "0EFF9:1A:XX [F57]", 0, 0, nullptr, "Ok",
     F::kSlowOvercurrent},
    {'B', "ch_NN_temp", "%5.0f C", "", "0EFF9:1A:XX [B6]", 1, 0, nullptr, nullptr, F::kTemp},
    {'B', "ch_NN_mean_voltage", "%5.1f V", "", "0EFF9:1A:XX [B7]", 0.1f, 0, nullptr, nullptr,
     F::kMeanVoltage},
    {'B', "ch_NN_inst_current", "%5.1f A", "", "0EFF9:1A:XX [B8]", 0.1f, 0, nullptr, nullptr,
     F::kInstCurrent},
    {'B', "ch_NN_bonus_slow_cap", "%3.0f A", "0EF## 17 XX 3", "0EFF9:16:XX [B3]", 1, 0,
     "Bonus Slow Capacity", nullptr, F::kBonusSlowCap},
    {'B', "ch_NN_bonus_fast_cap", "%3.0f A", "0EF## 17 XX 4", "0EFF9:16:XX [B4]", 1, 0,
     "Bonus Fast Capacity", nullptr, F::kBonusFastCap},
    {'N', "ch_NN_pwm_frequency", kPwmFrequencies, "0EF## 17 XX 5 1", "0EFF9:16:XX [N51]", 1, 0,
     "PWM Frequency", nullptr, F::kPwmFrequency},
    {'B', "ch_NN_min_voltage", "%5.1f V", "", "0EFF9:14:XX [B3]", 0.1f, 0, nullptr, nullptr,
     F::kMinVoltage},
    {'B', "ch_NN_max_voltage", "%5.1f V", "", "0EFF9:14:XX [B4]", 0.1f, 0, nullptr, nullptr,
     F::kMaxVoltage},
    {'B', "ch_NN_inst_voltage", "%5.1f V", "", "0EFF9:14:XX [B5]", 0.1f, 0, nullptr, nullptr,
     F::kInstVoltage},
    {'B', "ch_NN_min_current", "%5.1f A", "", "0EFF9:14:XX [B6]", 0.1f, 0, nullptr, nullptr,
     F::kMinCurrent},
    {'B', "ch_NN_max_current", "%5.1f A", "", "0EFF9:14:XX [B7]", 0.1f, 0, nullptr, nullptr,
     F::kMaxCurrent},
    {'B', "ch_NN_mean_current", "%5.1f A", "", "0EFF9:14:XX [B8]", 0.1f, 0, nullptr, nullptr,
     F::kMeanCurrent},
    {'B', "ch_NN_whi_current_level", "%3.0f %%", "1FFB9 XX FF 2", "1FFBB:XX [B2]", 0.5f, 0,
     "White Dimmer Output Level", nullptr, F::kWhiteLevel},
    {'B', "ch_NN_red_current_level", "%3.0f %%", "1FFB9 XX FF 3", "1FFBB:XX [B3]", 0.5f, 0,
     "Red Dimmer Output Level", nullptr, F::kRedLevel},
    {'B', "ch_NN_grn_current_level", "%3.0f %%", "1FFB9 XX FF 4", "1FFBB:XX [B4]", 0.5f, 0,
     "Green Dimmer Output Level", nullptr, F::kGreenLevel},
    {'B', "ch_NN_blu_current_level", "%3.0f %%", "1FFB9 XX FF 5", "1FFBB:XX [B5]", 0.5f, 0,
     "Blue Dimmer Output Level", nullptr, F::kBlueLevel},
    {'B', "ch_NN_current_level", "%3.0f %%", "1FEDB FF FF 3", "1FEDA:FF [B3]", 0.5f, 0,
     "Dimmer Output Level", nullptr, F::kCurrentLevel},
    {'B', "ch_NN_load_state", "%3.0f %%", "1FFBC FF FF 3", "1FFBD:FF [B3]", 0.5f, 0,
     "DC Load Output Level", nullptr, F::kLoadState},
};

// Builds 407-426.
const Row kSerial[] = {
    {'B', "hella_instance", "%3.0f", "0EF## 32 FF 2", "0EFF9:33:FF [B2]", 1, 0,
     "Hella IBS Instance", nullptr, kNoFamily},
    {'B', "truma_wtrh_instance", "%3.0f", "0EF## 32 FF 3", "0EFF9:33:FF [B3]", 1, 0,
     "Truma Waterheater Instance", nullptr, kNoFamily},
    {'B', "truma_airh_instance", "%3.0f", "0EF## 32 FF 4", "0EFF9:33:FF [B4]", 1, 0,
     "Truma Air Heater Instance", nullptr, kNoFamily},
    {'F', "truma_device_type", "Combi", "0EF## 32 FF 5 1", "0EFF9:33:FF [F51]", 0, 0,
     "Truma Device Type", "VarioHeat/AquaGo", kNoFamily},
    {'B', "truma_tstat_instnce", "%3.0f", "0EF## 32 FF 6", "0EFF9:33:FF [B6]", 1, 0,
     "Truma Thermostat Instance", nullptr, kNoFamily},
    {'B', "LIN_frame_interval", "%3.0f", "0EF## 32 FF 7", "0EFF9:33:FF [B7]", 0.1f, 0,
     "LIN Frame Interval", nullptr, kNoFamily},
    {'F', "LIN_bus_connection", "Connected", "0EF## 32 FF 8 1", "0EFF9:33:FF [F81]", 0, 0,
     "LIN Bus Connection", "Disconnected", kNoFamily},
    {'F', "truma_cpanel_status", "Busy", "0EF## 32 FF 8 3", "0EFF9:33:FF [F83]", 0, 0, nullptr,
     "Not busy", kNoFamily},
    {'F', "truma_wheater_error", "Error", "0EF## 32 FF 8 5", "0EFF9:33:FF [F85]", 0, 0, nullptr,
     "Ok", kNoFamily},
    {'F', "truma_furnace_error", "Error", "0EF## 32 FF 8 7", "0EFF9:33:FF [F87]", 0, 0, nullptr,
     "Ok", kNoFamily},
    {'B', "wh_operatingmode", kPlaceholder, "1FFF6 FF 2", "1FFF7:FF [B2]", 1, 0,
     "Waterheater Operating Mode", nullptr, kNoFamily},
    {'W', "wh_heat_setpoint", "%3.0f", "1FFF6 FF 3", "1FFF7:FF [W3]", kTempScale, kTempOffset,
     "Waterheater Heat Setpoint", nullptr, kNoFamily},
    {'N', "wh_heat_level", kPlaceholder, "1FE98 FF 2 1", "1FE99:FF [N21]", 1, 0,
     "Waterheater Heat Level", nullptr, kNoFamily},
    {'F', "furnace_opmode", "Manual", "1FFE3 FF 2 1", "1FFE4:FF [F21]", 0, 0,
     "Furnace Operating Mode", "Auto", kNoFamily},
    {'V', "furnace_hsource", kPlaceholder, "1FFE3 FF 2 3", "1FFE4:FF [V23]", 1, 0,
     "Furnace Heat Source", nullptr, kNoFamily},
    {'B', "furnace_outlevel", "%3.0f %%", "1FFE3 FF 4", "1FFE4:FF [B4]", 0.5f, 0,
     "Furnace Output Level", nullptr, kNoFamily},
    {'B', "furnace_deadband", "%3.0f C", "1FFE3 FF 5", "1FFE4:FF [B5]", 0.1f, 0,
     "Furnace Dead Band", nullptr, kNoFamily},
    {'N', "tstat_opmode", kLinThermostatModes, "1FEF9 FF 2 1", "1FFE2:FF [N21]", 1, 0,
     "Thermostat Operating Mode", nullptr, kNoFamily},
    {'W', "tstat_hsetpoint", "%3.0f", "1FEF9 FF 4", "1FFE2:FF [W4]", kTempScale, kTempOffset,
     "Thermostat Heat Setpoint", nullptr, kNoFamily},
    {'W', "tstat_amb_temp", "%3.0f", "", "1FF9C:FF [W2]", kTempScale, kTempOffset, nullptr, nullptr,
     kNoFamily},
};

// NN: the index in two decimal digits; XX: the index in two hexadecimal
// digits.
std::string Expand(const char* text, int index) {
    // Index 10 turns channel_NN_type into channel_10_type and 0EF## 1F XX 3 into 0EF## 1F 0A 3.
    // Text without NN or XX comes back unchanged, which is why single rows can pass 0.
    std::string out = text;
    char decimal[8];
    char hex[8];
    // For indexes 0 to 99 both buffers hold two characters, so each replacement keeps the text's
    // length.
    std::snprintf(decimal, sizeof decimal, "%02d", index);
    std::snprintf(hex, sizeof hex, "%02X", index);
    // Searching again from the replaced position cannot loop, since decimal or hex digits never
    // form NN or XX.
    for (std::size_t at = out.find("NN"); at != std::string::npos; at = out.find("NN", at)) {
        out.replace(at, 2, decimal);
    }
    // Runs after the NN pass, so it only sees the XX markers.
    for (std::size_t at = out.find("XX"); at != std::string::npos; at = out.find("XX", at)) {
        out.replace(at, 2, hex);
    }
    return out;
}

// For the channel_NN_type row and index 3 this builds a ReportByte named channel_03_type, with
// command 0EF## 1F 03 3, monitor 0EFF9:1E:03 [B3] and label Channel 03 Type.
ReportItem* Build(VontarContext& context, const Row& row, int index) {
    std::string name = Expand(row.name, index);
    std::string command = Expand(row.command, index);
    std::string monitor = Expand(row.monitor, index);
    std::unique_ptr<ReportItem> item;
    switch (row.kind) {
        case 'F':
            // The flag constructor takes command and monitor before the texts, with format as the
            // set text and offText as the clear text.
            item = std::make_unique<ReportFlag>(context, name, command, monitor, row.format,
                                                row.offText, 8);
            break;
        case 'N':
            item = std::make_unique<ReportNibble>(context, name, row.format, command, monitor,
                                                  row.scale, row.offset, 8);
            break;
        case 'W':
            item = std::make_unique<ReportWord>(context, name, row.format, command, monitor,
                                                row.scale, row.offset, 8);
            break;
        case 'V':
            item = std::make_unique<Report6bit>(context, name, row.format, command, monitor,
                                                row.scale, row.offset, 8);
            break;
        // B rows land here, and so would a row with any unlisted kind.
        default:
            item = std::make_unique<ReportByte>(context, name, row.format, command, monitor,
                                                row.scale, row.offset, 8);
            break;
    }
    // Labels without NN, such as Group 1, stay the same on all ten channels.
    if (row.label != nullptr) {
        item->SetLabel(Expand(row.label, index));
    }
    // The context takes the item; the returned address is what the catalogue slots and basis keys
    // hold.
    return &context.Add(std::move(item));
}

}  // namespace

Catalogue BuildCatalogue(VontarContext& context) {
    Catalogue catalogue;
    // Order must match kClimate: row f fills the array at position f.
    std::array<std::array<ReportItem*, kThermostats>*, 3> thermostatFamilies = {
        &catalogue.climate.opmode, &catalogue.climate.fanSpeed, &catalogue.climate.setPoint};
    for (std::size_t f = 0; f < 3; ++f) {
        // Index n + 1 names thermostats 01 to 10. The family-major loop builds all ten opmode
        // items before any fan speed. These rows have no XX, so the ten items of a family share
        // command and monitor.
        for (std::size_t n = 0; n < kThermostats; ++n) {
            (*thermostatFamilies[f])[n] = Build(context, kClimate[f], static_cast<int>(n + 1));
        }
    }
    // Row i goes to settings[i], which is where operator[](ClimateSetting) looks.
    for (std::size_t i = 0; i < std::size(kClimateSettings); ++i) {
        catalogue.climate.settings[i] = Build(context, kClimateSettings[i], 0);
    }
    // Row 0 is the unit ID; rows 1 to 6 go to groupSync 0 to 5.
    catalogue.highSide.unitId = Build(context, kHighSideGeneral[0], 0);
    for (std::size_t i = 0; i < 6; ++i) {
        catalogue.highSide.groupSync[i] = Build(context, kHighSideGeneral[i + 1], 0);
    }
    // Each row's family selects its slot array, so table order sets only build order. A row with
    // kNoFamily here would index past channel.
    for (const Row& row : kChannelFamilies) {
        auto& slots = catalogue.highSide.channel[static_cast<std::size_t>(row.family)];
        for (std::size_t n = 0; n < kChannels; ++n) {
            // Channel n gets index n + 1, so specs carry 01 to 0A. Rows whose specs have no XX,
            // such as ch_NN_current_level and ch_NN_load_state, give ten items that differ only in
            // name.
            slots[n] = Build(context, row, static_cast<int>(n + 1));
        }
    }
    // Row i goes to items[i], so kSerial's order must follow SerialItem.
    for (std::size_t i = 0; i < std::size(kSerial); ++i) {
        catalogue.serial.items[i] = Build(context, kSerial[i], 0);
    }
    const HighSideSlots& hs = catalogue.highSide;
    // This pass only links items, so it must run after every slot above is filled.
    for (std::size_t n = 0; n < kChannels; ++n) {
        for (ChannelFamily f : {ChannelFamily::kType, ChannelFamily::kInstance}) {
            ReportItem* item = hs.At(f, n);
            // Only the type and instance items of each channel enter the name map, 20 entries,
            // keyed by PaddedName.
            context.channelItemsByName[item->PaddedName()] = item;
        }
        ReportItem* type = hs.At(ChannelFamily::kType, n);
        ReportItem* instance = hs.At(ChannelFamily::kInstance, n);
        // Thermostat n is the device at channel n's instance.
        for (const auto* family : {&catalogue.climate.opmode, &catalogue.climate.fanSpeed,
                                   &catalogue.climate.setPoint}) {
            // Each basis entry pairs an instance item with a type item, either possibly null.
            // Thermostat n + 1 takes channel n + 1's instance and no type: thermostat_03 follows
            // channel_03_instance.
            context.basis[(*family)[n]] = {instance, nullptr};
        }
        for (std::size_t k = 0; k < 3; ++k) {
            const auto data =
                static_cast<ChannelFamily>(static_cast<std::size_t>(ChannelFamily::kData1) + k);
            // The three data items of a channel take its type only.
            context.basis[hs.At(data, n)] = {nullptr, type};
        }
        // The levels go to the channel's instance under its type's profile.
        for (ChannelFamily f :
             {ChannelFamily::kCurrentLevel, ChannelFamily::kWhiteLevel, ChannelFamily::kRedLevel,
              ChannelFamily::kGreenLevel, ChannelFamily::kBlueLevel, ChannelFamily::kLoadState}) {
            // Six families times ten channels give 60 such entries.
            context.basis[hs.At(f, n)] = {instance, type};
        }
    }
    // The LIN devices' RV-C items go to the instances the module gives them;
    // their option lists follow the device type.
    const SerialSlots& s = catalogue.serial;
    // One device type item serves every serial item that lists by type.
    ReportItem* deviceType = s[SerialItem::kDeviceType];
    // item is the entry being linked, instance the slot whose item becomes its instance, and
    // listByType whether it also takes deviceType.
    const struct {
        SerialItem item;
        SerialItem instance;
        bool listByType;
    } serialBasis[] = {
        {SerialItem::kWaterHeaterMode, SerialItem::kWaterHeaterInstance, true},
        {SerialItem::kWaterHeaterSetPoint, SerialItem::kWaterHeaterInstance, false},
        {SerialItem::kWaterHeaterLevel, SerialItem::kWaterHeaterInstance, true},
        {SerialItem::kFurnaceMode, SerialItem::kAirHeaterInstance, false},
        {SerialItem::kFurnaceHeatSource, SerialItem::kAirHeaterInstance, true},
        {SerialItem::kFurnaceOutLevel, SerialItem::kAirHeaterInstance, false},
        {SerialItem::kFurnaceDeadBand, SerialItem::kAirHeaterInstance, false},
        {SerialItem::kThermostatMode, SerialItem::kThermostatInstance, false},
        {SerialItem::kThermostatSetPoint, SerialItem::kThermostatInstance, false},
        {SerialItem::kAmbientTemp, SerialItem::kThermostatInstance, false},
    };
    for (const auto& b : serialBasis) {
        // Three entries take deviceType: water heater mode, water heater level and furnace heat
        // source, the rows whose format is kPlaceholder. The other seven get null as their type.
        context.basis[s[b.item]] = {s[b.instance], b.listByType ? deviceType : nullptr};
    }
    // Returned by value; the slots hold plain pointers to items the context keeps.
    return catalogue;
}

}  // namespace qx::vontar
