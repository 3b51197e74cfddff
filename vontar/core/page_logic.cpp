/*
 * Shapes the catalogue's report items to what the module reports. Each channel's type and instance
 * pick its level item's specs and its three data items' labels, formats and scales, and the
 * thermostat and serial instances point the climate and serial items' command and monitor specs at
 * those instances. The page's row lists and channel view are built from the same catalogue, and
 * button presses become change requests through Request. Channel and type changes are noted as
 * they are asked for, and RebootMayGo holds a reboot until each noted change has been reported or
 * given up.
 */
#include "vontar/core/page_logic.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <tuple>
#include <vector>

#include "rvc/mailslot_protocol.h"
#include "rvc/numbers.h"
#include "vontar/items/notation.h"
#include "vontar/items/report_item.h"

namespace qx::vontar {

namespace {

// Two upper-case hex digits of the low byte: 0x1F5 gives "F5".
std::string Hex2(unsigned value) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02X", value & 0xFF);
    return buffer;
}

std::string Decimal(long value) {
    return std::to_string(value);
}

// A spec text with the instance in place of "%s".
std::string WithInstance(const char* pattern, std::uint8_t instance) {
    // Only the first "%s" is replaced, and a pattern without one comes back unchanged: "1FFF6 %s
    // 2" with instance 3 gives "1FFF6 03 2".
    std::string out = pattern;
    std::size_t at = out.find("%s");
    if (at != std::string::npos) {
        out.replace(at, 2, Hex2(instance));
    }
    return out;
}

// One data item's meaning under a type. A null format makes Apply restore the item's own captured
// format, scale and offset, and a null label leaves the item's label as it is.
struct DataProfile {
    const char* label;   // nullptr: not labelled
    const char* format;  // nullptr: not reconfigured
    float scale;
};

struct TypeProfile {
    DataProfile data[3];
};

constexpr DataProfile kNone{nullptr, nullptr, 0};
// The highest type that DataProfileFor has a case for.
constexpr std::uint8_t kHighestChannelType = 18;

// The data items' meaning for each output type that has one; an awning has
// one profile for its extend (odd) and one for its retract (even) channel.
bool DataProfileFor(std::uint8_t type, int channelNumber, TypeProfile& out) {
    // Types 0, 3, 8, 17 and any above 18 return false and leave `out` as the caller set it. Shown
    // values are raw times scale: a Command Timeout of raw 20 shows as 1.00 s.
    switch (type) {
        case 1:
            out = {{{"Ramp Speed", nullptr, 0}, {"Automation Flags", "%3.0f", 1}, kNone}};
            return true;
        case 2:
            out = {{{"Automation Flags", "%3.0f", 1},
                    {"Command Timeout", "%3.2f s", 0.05f},
                    {"Max Run Time", "%3.0f s", 1}}};
            return true;
        case 4:
        case 5:
        case 6:
        case 7:
            out = {{{"Color 1", nullptr, 0}, {"Color 2", nullptr, 0}, {"Color 3", nullptr, 0}}};
            return true;
        case 9:
            out = {{{"Additive Latency", "%3.0f s", 1},
                    {"Squirt Duration", "%3.0f s", 1},
                    {"Tank Percent", nullptr, 0}}};
            return true;
        case 10:
            out = {{{"Motor Speed", nullptr, 0},
                    {"Reverse Dead Time", "%3.1f s", 0.1f},
                    {"Ramp Time", "%3.1f s", 0.1f}}};
            return true;
        case 11:
        case 12:
            out = {{{"Master Instance", "%3.0f", 1}, kNone, kNone}};
            return true;
        case 13:
            // channelNumber counts from 1 (Apply passes c + 1), so channels 1, 3, 5 and so on take
            // the first profile.
            if (channelNumber % 2 == 1) {
                out = {{{"Safety Configuration",
                         "#0=None#1=Park Brake to Extend#2=Retract on PB Release", 1},
                        {"Reverse Dead Time", "%3.1f s", 0.1f},
                        {"Extend Time", "%3.0f s", 1}}};
            } else {
                out = {{{"Ramp Time", "%3.1f s", 0.1f},
                        {"Priority Mode", "#0=Off#1=On", 1},
                        {"Retract Time", "%3.0f s", 1}}};
            }
            return true;
        case 14:
            // At 0.05625 per step, raw 16 is 0.9 F, and "%3.0f F" shows it as "  1 F".
            out = {{{"Ambient Temp Instance", "%3.0f", 1},
                    {"Battery Instance", "%3.0f", 1},
                    {"Deadband Temp", "%3.0f F", 0.05625f}}};
            return true;
        case 15:
            out = {{{"Ambient Temp Instance", "%3.0f", 1},
                    {"Battery Instance", "%3.0f", 1},
                    {"Circulation Bypass Solenoid Channel", "%3.0f", 1}}};
            return true;
        case 16:
            out = {{{"Circulation Pump Channel", "%3.0f", 1}, kNone, kNone}};
            return true;
        case 18:
            out = {{{"Type", "#1=NO#2=NC", 1}, kNone, kNone}};
            return true;
        default:
            return false;
    }
}

// A channel's level item and its command and monitor patterns, with "%s" standing for the
// channel's instance.
struct LevelProfile {
    ChannelFamily family;
    const char* command;
    const char* monitor;
};

bool LevelProfileFor(std::uint8_t type, LevelProfile& out) {
    // Only types 1, 2 and 4 to 7 have a level item; types 4 to 7 share DGN 1FFB9 and differ only
    // in the byte they write and read, bytes 2 to 5.
    switch (type) {
        case 1:
            out = {ChannelFamily::kCurrentLevel, "1FEDB %s FF 3", "1FEDA:%s [B3]"};
            return true;
        case 2:
            out = {ChannelFamily::kLoadState, "1FFBC %s FF 3", "1FFBD:%s [B3]"};
            return true;
        case 4:
            out = {ChannelFamily::kWhiteLevel, "1FFB9 %s FF 2", "1FFBB:%s [B2]"};
            return true;
        case 5:
            out = {ChannelFamily::kRedLevel, "1FFB9 %s FF 3", "1FFBB:%s [B3]"};
            return true;
        case 6:
            out = {ChannelFamily::kGreenLevel, "1FFB9 %s FF 4", "1FFBB:%s [B4]"};
            return true;
        case 7:
            out = {ChannelFamily::kBlueLevel, "1FFB9 %s FF 5", "1FFBB:%s [B5]"};
            return true;
        default:
            return false;
    }
}

// Counts on the three data families following kData1 in order: DataFamily(2) is kData1 plus 2.
ChannelFamily DataFamily(int k) {
    return static_cast<ChannelFamily>(static_cast<std::size_t>(ChannelFamily::kData1) +
                                      static_cast<std::size_t>(k));
}

// As DataFamily, for the six group families after kGroup1; k runs 0 to 5 here.
ChannelFamily GroupFamily(int k) {
    return static_cast<ChannelFamily>(static_cast<std::size_t>(ChannelFamily::kGroup1) +
                                      static_cast<std::size_t>(k));
}

void NotYetRead(VontarContext& context) {
    context.Status("value not yet read");
}

// Only an out-of-range refusal is shown in the status; other results of RequestChange pass without
// a message.
void Request(VontarContext& context, ReportItem& item, const std::string& text) {
    if (item.RequestChange(text) == ChangeResult::kOutOfRange) {
        context.Status(kOutOfRangeText);
    }
}

}  // namespace

void RebuildThermostatItems(VontarContext&, const Catalogue& catalogue) {
    for (std::size_t n = 0; n < kThermostats; ++n) {
        // Thermostat n takes its instance from channel n's instance item.
        const ReportItem* channel = catalogue.highSide.At(ChannelFamily::kInstance, n);
        for (ReportItem* item : {catalogue.climate.opmode[n], catalogue.climate.fanSpeed[n],
                                 catalogue.climate.setPoint[n]}) {
            item->FollowInstanceOf(channel);
        }
        // A forgotten instance is not the module's: the items keep the last
        // one and send nothing until it is reported again.
        if (!channel->HasValue()) {
            continue;
        }
        const std::uint8_t i = channel->GetCurrentByte();
        // With instance 0x12, the mode sends "1FEF9 12 FF 2 1" and watches "1FFE2:12 [N21]"; all
        // three items share these DGNs and differ in the bytes they use: 2, 3, and 4 on.
        catalogue.climate.opmode[n]->RetargetFixed(WithInstance("1FEF9 %s FF 2 1", i),
                                                   WithInstance("1FFE2:%s [N21]", i), i);
        catalogue.climate.fanSpeed[n]->RetargetFixed(WithInstance("1FEF9 %s FF 3", i),
                                                     WithInstance("1FFE2:%s [B3]", i), i);
        catalogue.climate.setPoint[n]->RetargetFixed(WithInstance("1FEF9 %s FF 4", i),
                                                     WithInstance("1FFE2:%s [W4]", i), i);
    }
}

void ChannelProfiles::Apply(VontarContext&, const Catalogue& catalogue) {
    // The items' own definitions are captured once, on the first call and before any respec, so a
    // channel whose type loses its profile can get them back.
    if (!captured_) {
        captured_ = true;
        for (std::size_t c = 0; c < kChannels; ++c) {
            for (int k = 0; k < 3; ++k) {
                const ReportItem* item = catalogue.highSide.At(DataFamily(k), c);
                catalogue_[c][static_cast<std::size_t>(k)] = {item->Format(), item->Scale(),
                                                              item->Offset()};
            }
        }
    }
    for (std::size_t c = 0; c < kChannels; ++c) {
        const std::uint8_t type = catalogue.highSide.At(ChannelFamily::kType, c)->GetCurrentByte();
        const std::uint8_t instance =
            catalogue.highSide.At(ChannelFamily::kInstance, c)->GetCurrentByte();
        // A channel whose type and instance match the last applied pair is left untouched, so
        // repeated calls respecify nothing.
        if (appliedType_[c] == type && appliedInstance_[c] == instance) {
            continue;
        }
        appliedType_[c] = type;
        appliedInstance_[c] = instance;

        LevelProfile level;
        if (LevelProfileFor(type, level)) {
            // At scale 0.5, raw 200 reads "100 %" and raw 252 reads "126 %", the value
            // ViewValueText replaces with "-----".
            catalogue.highSide.At(level.family, c)
                ->Respecify("%3.0f %%", WithInstance(level.command, instance),
                            WithInstance(level.monitor, instance), 0.5f, 0.0f, 8);
        }
        // The level step above already ran, but level types stop at 7, so nothing is lost by
        // skipping here.
        if (type > kHighestChannelType) {
            continue;  // not read yet, or no type the module knows
        }
        // Starting from kNone means that when DataProfileFor returns false, all three items fall
        // back to their captured definitions.
        TypeProfile profile{{kNone, kNone, kNone}};
        const bool profiled = DataProfileFor(type, static_cast<int>(c) + 1, profile);
        for (int k = 0; k < 3; ++k) {
            ReportItem* item = catalogue.highSide.At(DataFamily(k), c);
            const DataProfile& data = profile.data[k];
            const Definition& own = catalogue_[c][static_cast<std::size_t>(k)];
            if (data.format != nullptr) {
                // A profiled format keeps the item's command and monitor specs and uses offset 0
                // with the profile's scale.
                item->Respecify(data.format, item->CommandSpec(), item->MonitorSpec(), data.scale,
                                0.0f, 8);
            } else {
                item->Respecify(own.format, item->CommandSpec(), item->MonitorSpec(), own.scale,
                                own.offset, 8);
            }
        }
        // An unprofiled type sets no labels, so its items keep whatever label they last had.
        if (!profiled) {
            continue;
        }
        for (int k = 0; k < 3; ++k) {
            if (profile.data[k].label != nullptr) {
                catalogue.highSide.At(DataFamily(k), c)->SetLabel(profile.data[k].label);
            }
        }
    }
}

namespace {

// The byte an instance item is about to hold: its pending value while that
// is on its way, else the value read.
std::uint8_t ComingByte(ReportItem& item) {
    // When IsAtPending holds, the byte read is the answer; otherwise the pending text is
    // converted.
    if (item.IsAtPending()) {
        return item.GetCurrentByte();
    }
    const std::string& pending = item.PendingText();
    if (const auto* flag = dynamic_cast<const ReportFlag*>(&item)) {
        // A flag's pending text is compared with its on text: a match gives 1, and any other text
        // gives 0.
        return pending == flag->OnText() ? 1 : 0;
    }
    qx::rvc::NumberRules rules = qx::rvc::Within(qx::rvc::kLeadingDecimal, 0xFF);
    rules.noDigitsReadZero = false;  // no number: the byte read stays
    // A pending "12" gives 12; a pending text with no digits yields no value, and the byte read is
    // returned.
    const std::optional<std::uint32_t> value = qx::rvc::ReadNumber(pending, rules).value;
    return value ? static_cast<std::uint8_t>(*value) : item.GetCurrentByte();
}

}  // namespace

// Reads the pending values, not only those reported, so the serial page can show the sections of
// instances that are being set but not yet confirmed. A nonzero device type counts as combi.
SerialInstances ComingSerialInstances(const Catalogue& catalogue) {
    const SerialSlots& s = catalogue.serial;
    SerialInstances out;
    out.waterHeater = ComingByte(*s[SerialItem::kWaterHeaterInstance]);
    out.airHeater = ComingByte(*s[SerialItem::kAirHeaterInstance]);
    out.thermostat = ComingByte(*s[SerialItem::kThermostatInstance]);
    out.combi = ComingByte(*s[SerialItem::kDeviceType]) != 0;
    return out;
}

std::vector<ReportItem*> BuildSerialItems(VontarContext&, const Catalogue& catalogue) {
    const SerialSlots& s = catalogue.serial;
    // Every spec below is built from these pending instances, so a changed instance moves the
    // items before the module reports it.
    const SerialInstances coming = ComingSerialInstances(catalogue);
    const std::uint8_t w = coming.waterHeater;
    const std::uint8_t a = coming.airHeater;
    const std::uint8_t h = coming.thermostat;
    const bool combi = coming.combi;

    auto respec = [](ReportItem* item, std::string format, const char* command, const char* monitor,
                     std::uint8_t instance) {
        item->Respecify(std::move(format),
                        command[0] == '\0' ? "" : WithInstance(command, instance),
                        WithInstance(monitor, instance), item->Scale(), item->Offset(), 8);
    };
    respec(s[SerialItem::kWaterHeaterMode],
           combi ? "#0=Off#1=Combustion#2=Electric#3=Both" : "#0=Off#1=Combustion", "1FFF6 %s 2",
           "1FFF7:%s [B2]", w);
    respec(s[SerialItem::kWaterHeaterLevel],
           combi ? "#0=Low (900W)#1=High (1800W)"
                 : "#0=Default#1=Low (ECO)#2=High (COMFORT)#3=Anti-Freeze",
           "1FE98 %s 2 1", "1FE99:%s [N21]", w);
    respec(s[SerialItem::kFurnaceHeatSource],
           combi ? "#0=Combustion#1=AC Primary#2=Not Recommended#3=Not Supported"
                   "#4=Combustion/Electric"
                 : "#0=Combustion",
           "1FFE3 %s 2 3", "1FFE4:%s [V23]", a);
    ReportItem* setPoint = s[SerialItem::kWaterHeaterSetPoint];
    respec(setPoint, setPoint->Format(), "1FFF6 %s 3", "1FFF7:%s [W3]", w);
    // The furnace mode is respecified only when the item is a ReportFlag; its on and off texts are
    // kept.
    if (auto* flag = dynamic_cast<ReportFlag*>(s[SerialItem::kFurnaceMode])) {
        flag->Respecify(WithInstance("1FFE3 %s 2 1", a), WithInstance("1FFE4:%s [F21]", a),
                        flag->OnText(), flag->OffText(), 8);
    }
    for (auto [item, command, monitor] :
         {std::tuple{SerialItem::kFurnaceOutLevel, "1FFE3 %s 4", "1FFE4:%s [B4]"},
          std::tuple{SerialItem::kFurnaceDeadBand, "1FFE3 %s 5", "1FFE4:%s [B5]"}}) {
        respec(s[item], s[item]->Format(), command, monitor, a);
    }
    respec(s[SerialItem::kThermostatMode], s[SerialItem::kThermostatMode]->Format(), "1FEF9 %s 2 1",
           "1FFE2:%s [N21]", h);
    ReportItem* hSet = s[SerialItem::kThermostatSetPoint];
    // The set point is written where it is read (bytes 4 and 5); byte 3 is
    // the fan speed, which a write from byte 3 on would overwrite.
    respec(hSet, hSet->Format(), "1FEF9 %s 4", "1FFE2:%s [W4]", h);
    // The ambient temperature has no command and takes the thermostat set point's format, scale
    // and offset, so both temperatures read alike; it watches word 2 of 1FF9C for the thermostat's
    // instance.
    s[SerialItem::kAmbientTemp]->Respecify(hSet->Format(), "", WithInstance("1FF9C:%s [W2]", h),
                                           hSet->Scale(), hSet->Offset(), 8);

    std::vector<ReportItem*> rows;
    // These six rows always come first; an instance of 0 leaves its section out. With w = 0, a = 3
    // and h = 0, the list is the six rows plus four furnace rows.
    for (SerialItem item : {SerialItem::kHellaInstance, SerialItem::kWaterHeaterInstance,
                            SerialItem::kAirHeaterInstance, SerialItem::kDeviceType,
                            SerialItem::kThermostatInstance, SerialItem::kLinFrameInterval}) {
        rows.push_back(s[item]);
    }
    if (w != 0) {
        for (SerialItem item : {SerialItem::kWaterHeaterMode, SerialItem::kWaterHeaterSetPoint,
                                SerialItem::kWaterHeaterLevel}) {
            rows.push_back(s[item]);
        }
    }
    if (a != 0) {
        for (SerialItem item : {SerialItem::kFurnaceMode, SerialItem::kFurnaceHeatSource,
                                SerialItem::kFurnaceOutLevel, SerialItem::kFurnaceDeadBand}) {
            rows.push_back(s[item]);
        }
    }
    if (h != 0) {
        rows.push_back(s[SerialItem::kThermostatMode]);
        rows.push_back(s[SerialItem::kThermostatSetPoint]);
    }
    return rows;
}

// Types 0 to 13 clear the climate sections, 14 and 15 show the thermostat, and 16 shows the
// furnace; 17 and anything above, 0xFF included, leave the sections as they are.
ClimateSections SectionsForType(std::uint8_t type) {
    if (type <= 13) {
        return ClimateSections::kNone;
    }
    if (type == 14 || type == 15) {
        return ClimateSections::kThermostat;
    }
    if (type == 16) {
        return ClimateSections::kFurnace;
    }
    return ClimateSections::kUnchanged;
}

void ClimateModeSelected(VontarContext& context, const Catalogue& catalogue, int thermostat,
                         int index) {
    // An out-of-range thermostat index does nothing, with no status text.
    if (thermostat < 0 || thermostat >= static_cast<int>(kThermostats)) {
        return;
    }
    // "Heat" (2) is offered but sends nothing.
    if (index == 0 || index == 1) {
        // The index is sent as the decimal mode: index 1 requests "1".
        Request(context, *catalogue.climate.opmode[static_cast<std::size_t>(thermostat)],
                Decimal(index));
    }
}

void ClimateToggle(VontarContext& context, ReportItem& item) {
    // Any item that is not a ReportFlag is ignored. A flag whose current byte is nonzero is asked
    // for its off text; otherwise it is asked for its on text.
    auto* flag = dynamic_cast<ReportFlag*>(&item);
    if (flag == nullptr) {
        return;
    }
    if (!flag->HasValue()) {
        NotYetRead(context);
        return;
    }
    Request(context, *flag, flag->GetCurrentByte() != 0 ? flag->OffText() : flag->OnText());
}

void ClimateValueStep(VontarContext& context, ReportItem& item, bool up, int bound) {
    if (!item.HasValue()) {
        NotYetRead(context);
        return;
    }
    // Steps the value as shown, by one whole unit, and stops at the bound: 70 with up and bound 80
    // requests "71", and 80 requests nothing.
    long v = ReadDecimalNumber(item.ValueText());
    if (up ? v < bound : v > bound) {
        Request(context, item, Decimal(up ? v + 1 : v - 1));
    }
}

void ClimateRawStep(VontarContext& context, ReportItem& item, bool up, int bound) {
    if (!item.HasValue()) {
        NotYetRead(context);
        return;
    }
    // Steps the raw byte instead of the shown value, so each press moves one raw step even when
    // the format shows fewer: raw 16 at scale 0.05625 going up gives 0.95625, requested as "1 F".
    const int r = item.GetCurrentByte();
    if (up ? r < bound : r > bound) {
        const float next = static_cast<float>(up ? r + 1 : r - 1) * item.Scale();
        Request(context, item, TrimBlanks(FormatReal(item.Format(), static_cast<double>(next))));
    }
}

std::vector<ReportItem*> GeneralRows(const Catalogue& catalogue) {
    // The unit id, then each channel's type: kChannels + 1 rows.
    std::vector<ReportItem*> rows{catalogue.highSide.unitId};
    for (std::size_t c = 0; c < kChannels; ++c) {
        rows.push_back(catalogue.highSide.At(ChannelFamily::kType, c));
    }
    return rows;
}

std::vector<ReportItem*> GroupSyncRows(const Catalogue& catalogue) {
    return {catalogue.highSide.groupSync.begin(), catalogue.highSide.groupSync.end()};
}

std::vector<ReportItem*> StatusRows(const Catalogue& catalogue, int channel) {
    std::vector<ReportItem*> rows;
    // An out-of-range channel gives an empty list; otherwise it gives these 13 rows in this fixed
    // order.
    if (channel < 0 || channel >= static_cast<int>(kChannels)) {
        return rows;
    }
    const auto c = static_cast<std::size_t>(channel);
    for (ChannelFamily f :
         {ChannelFamily::kOvercurrent, ChannelFamily::kHardOvercurrent,
          ChannelFamily::kFastOvercurrent, ChannelFamily::kSlowOvercurrent, ChannelFamily::kTemp,
          ChannelFamily::kMeanVoltage, ChannelFamily::kInstCurrent, ChannelFamily::kMinVoltage,
          ChannelFamily::kMaxVoltage, ChannelFamily::kInstVoltage, ChannelFamily::kMinCurrent,
          ChannelFamily::kMaxCurrent, ChannelFamily::kMeanCurrent}) {
        rows.push_back(catalogue.highSide.At(f, c));
    }
    return rows;
}

ChannelView BuildChannelView(VontarContext&, const Catalogue& catalogue, int channel) {
    ChannelView view;
    if (channel < 0 || channel >= static_cast<int>(kChannels)) {
        return view;
    }
    const auto c = static_cast<std::size_t>(channel);
    const HighSideSlots& hs = catalogue.highSide;
    const std::uint8_t type = hs.At(ChannelFamily::kType, c)->GetCurrentByte();
    const std::uint8_t instance = hs.At(ChannelFamily::kInstance, c)->GetCurrentByte();
    // Rows in order: type and instance, the type's data rows, five capacity rows, six group rows
    // for types 1 and 4 to 7, and the level item last. Type 5 gives 2 + 3 + 5 + 6 + 1 = 17 rows.
    view.rows = {hs.At(ChannelFamily::kType, c), hs.At(ChannelFamily::kInstance, c)};

    int dataRows = 0;
    std::uint32_t frameDgn = 0;
    switch (type) {
        case 1:
            dataRows = 2;
            frameDgn = 0x1FEDB;
            // The automation flags sit in data item 2 for type 1 and in data item 1 for type 2, as
            // DataProfileFor labels them.
            view.flags = hs.At(DataFamily(1), c);
            break;
        case 2:
            dataRows = 3;
            frameDgn = 0x1FFBC;
            view.flags = hs.At(DataFamily(0), c);
            break;
        case 4:
        case 5:
        case 6:
        case 7:
            dataRows = 3;
            frameDgn = 0x1FFB9;
            break;
        case 9:
        case 10:
        case 13:
        case 14:
        case 15:
            dataRows = 3;
            break;
        case 11:
        case 12:
        case 16:
        case 18:
            dataRows = 1;
            break;
        default:
            break;
    }
    for (int k = 0; k < dataRows; ++k) {
        view.rows.push_back(hs.At(DataFamily(k), c));
    }
    if (frameDgn != 0) {
        // The page frame carries only the instance, with every other byte 0xFF: instance 0x21 of
        // type 5 gives 1FFB9 {21 FF FF FF FF FF FF FF}.
        view.frame = PageFrame{frameDgn, {instance, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
    }
    for (ChannelFamily f :
         {ChannelFamily::kSlowCapacity, ChannelFamily::kFastCapacity, ChannelFamily::kBonusSlowCap,
          ChannelFamily::kBonusFastCap, ChannelFamily::kPwmFrequency}) {
        view.rows.push_back(hs.At(f, c));
    }
    view.groupBoxes = type == 1 || (type >= 4 && type <= 7);
    if (view.groupBoxes) {
        for (int k = 0; k < 6; ++k) {
            view.rows.push_back(hs.At(GroupFamily(k), c));
            view.groups.push_back(view.rows.back());
        }
    }
    LevelProfile level;
    if (LevelProfileFor(type, level)) {
        view.rows.push_back(hs.At(level.family, c));
    }
    return view;
}

std::string FormatStatusRow(const std::string& text) {
    // A text with an underscore is split at its first blank after the first character. The head
    // keeps that blank, and the value is right-aligned so head and value fill 46 columns:
    // "over_current 3" gives a 13-column head and "3" padded to 33 columns. Without a blank, the
    // head is a single blank and the whole text is the value.
    if (!text.empty() && text.find('_') != std::string::npos) {
        std::size_t blank = text.find(' ', 1);
        const std::size_t p = blank == std::string::npos ? 0 : blank;
        std::string head = text.substr(0, p) + " ";
        std::string value =
            TrimLeadingSpace(blank == std::string::npos ? text : text.substr(blank));
        const std::size_t n = head.size() < 46 ? 46 - head.size() : 0;
        if (value.size() > n) {
            value.resize(n);
        } else {
            value.insert(0, n - value.size(), ' ');
        }
        return head + value;
    }
    // Any other text is padded, then cut to exactly 45 columns.
    std::string out = text + std::string(40, ' ');
    if (out.size() > 45) {
        out.resize(45);
    }
    return out;
}

std::string ViewValueText(ReportItem& item) {
    std::string text = item.DisplayText();
    // 126 % in 0.5 % steps (raw 252) is shown as "not a member", whichever
    // decimals the value shows.
    for (const std::string_view level : {"126.0 %", "126 %"}) {
        // Each occurrence is replaced; the search goes on from the same place, and "-----" cannot
        // match again.
        for (std::size_t at = text.find(level); at != std::string::npos;
             at = text.find(level, at)) {
            text.replace(at, level.size(), "-----");
        }
    }
    return text;
}

std::vector<std::string> ChannelComboEntries(const Catalogue& catalogue) {
    std::vector<std::string> entries;
    for (std::size_t c = 0; c < kChannels; ++c) {
        ReportItem* type = catalogue.highSide.At(ChannelFamily::kType, c);
        // Each entry starts with the channel counted from 1: channel index 3 with type 3 and no
        // "#3=" in its format gives "04: 3".
        const unsigned t = type->GetCurrentByte();
        const std::string key = "#" + std::to_string(t) + "=";
        char number[8];
        std::snprintf(number, sizeof number, "%02zu: ", c + 1);
        if (t >= 0xFE) {
            // Not reported ("N/A") or an error: never the raw byte as a type.
            entries.push_back(number + TrimLeadingSpace(type->ValueText()));
        } else if (type->Format().find(key) == std::string::npos) {
            entries.push_back(number + std::to_string(t));
        } else {
            entries.push_back(number + OptionText(type->Format(), t));
        }
    }
    return entries;
}

std::string InterlockText(std::uint8_t value, int bit, bool checked) {
    // A checked box clears the bit and an unchecked one sets it: value 5 with bit 2 checked gives
    // "1", and with bit 1 unchecked gives "7".
    const unsigned mask = 1u << bit;
    return Decimal(checked ? (value & ~mask) : (value | mask));
}

void SendPageFrame(const VontarContext& context, const PageFrame& frame) {
    // Every page frame goes out at priority 6.
    context.Send({.dgn = frame.dgn, .priority = 6, .data = frame.data});
}

std::optional<PageFrame> OvercurrentResetFrame(const VontarContext& context, int output) {
    // Sent only with a target and an output from 1 to kChannels; target 0x80 gives DGN 0xEF80.
    if (!context.HasTarget() || output < 1 || output > static_cast<int>(kChannels)) {
        return std::nullopt;
    }
    return PageFrame{0xEF00u + context.targetAddress,
                     {0x1B, static_cast<std::uint8_t>(output), 0xFF, 0xFF, 0xFD, 0xFF, 0xFF, 0xFF}};
}

void NoteChannelItemChange(VontarContext& context, ReportItem& item) {
    // Only a change still on its way is noted: no pending text, or an item already at its pending
    // value, notes nothing.
    if (item.PendingText().empty() || item.IsAtPending()) {
        return;
    }
    // An item can count both as a channel item, by its padded name, and as a type item, when that
    // name contains "type"; it then sets both flags.
    const bool channel = context.channelItemsByName.count(item.PaddedName()) != 0;
    const bool type = item.PaddedName().find("type") != std::string::npos;
    if (!channel && !type) {
        return;
    }
    context.rebootWaits.push_back({&item, item.PendingText()});
    context.channelsChanged = context.channelsChanged || channel;
    context.rebootPending = context.rebootPending || type;
}

bool RebootMayGo(VontarContext& context) {
    bool waiting = false;
    bool taken = false;
    std::vector<std::string> notTaken;
    // Settled waits are removed as they are checked; any wait still on its way keeps the reboot
    // back, and is checked again on the next call.
    std::erase_if(context.rebootWaits, [&](const VontarContext::RebootWait& wait) {
        // A value still pending is on its way; once no longer pending it was
        // either reported or given up (refused, or the link went).
        if (!wait.item->IsAtPending()) {
            waiting = true;
            return false;
        }
        if (wait.item->Reports(wait.asked)) {
            taken = true;
        } else {
            notTaken.push_back(wait.item->Name() + " <" + wait.asked + ">");
        }
        return true;
    });
    if (waiting) {
        return false;
    }
    // Holds the reboot only when something settled and none of it was taken. With two waits, one
    // reported and one refused, the reboot goes; with no waits at all, it also goes. While
    // cloning, nothing is held back for refusals.
    if (!notTaken.empty() && !taken && !context.cloning) {
        if (context.rebootPending || context.channelsChanged) {
            std::string names;
            for (const std::string& name : notTaken) {
                names += (names.empty() ? "" : ", ") + name;
            }
            context.Log("The module is not rebooted: it did not take " + names + ".");
        }
        // Both flags are cleared, so the refused changes no longer ask for a reboot.
        context.rebootPending = false;
        context.channelsChanged = false;
        return false;
    }
    return true;
}

GroupMembership MembershipOf(const ReportItem& group) {
    constexpr std::uint8_t kNotMemberRaw = 252;  // 126 % in 0.5 % steps
    constexpr std::uint8_t kFullLevelRaw = 200;  // 100 %
    // Raw 0 to 200 is a member and 252 is not; 201 to 251 and 253 and up count as no data.
    if (!group.HasValue()) {
        return GroupMembership::kNoData;
    }
    const std::uint8_t raw = group.GetCurrentByte();
    if (raw == kNotMemberRaw) {
        return GroupMembership::kNotMember;
    }
    return raw <= kFullLevelRaw ? GroupMembership::kMember : GroupMembership::kNoData;
}

std::string GroupRowText(ReportItem& group) {
    // Read first: it records the value shown.
    const std::string shown = group.DisplayText();
    switch (MembershipOf(group)) {
        case GroupMembership::kMember:
            return shown;
        case GroupMembership::kNotMember:
            return "-----";
        case GroupMembership::kNoData:
            break;
    }
    // No data shows "N/A", so a value that is read but out of range looks the same as one not yet
    // read.
    return "N/A";
}

}  // namespace qx::vontar
