// What the three tab pages do with the catalogue's items, without widgets:
// the thermostat and serial re-targeting, the channel type profiles, and the
// rows, check boxes and frames of the high-side page's views.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vontar/catalogue/catalogue.h"
#include "vontar/items/context.h"

namespace qx::vontar {

class ReportItem;

// Points every thermostat's three items at its channel's instance.
void RebuildThermostatItems(VontarContext& context, const Catalogue& catalogue);

// Re-applies each channel's type profile, but only for channels whose type or
// instance changed since the last pass, so that staged values survive. A
// data item that the type's profile leaves alone takes the catalogue's
// definition again: its meaning then depends on the type alone, never on the
// types the channel had before, so a value written under a type reads back
// the same under it in any window.
class ChannelProfiles {
  public:
    void Apply(VontarContext& context, const Catalogue& catalogue);

  private:
    struct Definition {
        std::string format;
        float scale = 1.0f;
        float offset = 0.0f;
    };
    std::array<std::array<Definition, 3>, kChannels> catalogue_;
    bool captured_ = false;
    std::array<int, kChannels> appliedType_{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    std::array<int, kChannels> appliedInstance_{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

// The serial page's rebuild: heater and thermostat items at their reported
// instances and option lists by device type; returns the rows of the
// settings list (the state list always holds the bus connection alone).
std::vector<ReportItem*> BuildSerialItems(VontarContext& context, const Catalogue& catalogue);

// The instances of the module's LIN devices that the serial page's items
// follow: a value on its way to the module (a clone, a setting) counts as
// soon as it is sent, so the settings that follow it reach the new
// instance.
struct SerialInstances {
    std::uint8_t waterHeater = 0xFF;
    std::uint8_t airHeater = 0xFF;
    std::uint8_t thermostat = 0xFF;
    bool combi = false;
    bool operator==(const SerialInstances&) const = default;
};
SerialInstances ComingSerialInstances(const Catalogue& catalogue);

// ---- Climate page ----

enum class ClimateSections { kNone, kThermostat, kFurnace, kUnchanged };
// Which sections a channel type shows.
ClimateSections SectionsForType(std::uint8_t type);

// The page's writes. A thermostat index outside 0-9 touches nothing; an item
// whose value was never read sends nothing and says so.
void ClimateModeSelected(VontarContext& context, const Catalogue& catalogue, int thermostat,
                         int index);
void ClimateToggle(VontarContext& context, ReportItem& flag);
// Steps the number at the start of the value text by one within the bound.
void ClimateValueStep(VontarContext& context, ReportItem& item, bool up, int bound);
// Steps the raw value by one within the bound, in the item's own format.
void ClimateRawStep(VontarContext& context, ReportItem& item, bool up, int bound);

// ---- High-side page ----

// A frame a page hands the hub, from the hub's address.
struct PageFrame {
    std::uint32_t dgn = 0;
    std::array<std::uint8_t, 8> data{};
    bool operator==(const PageFrame&) const = default;
};
// Hands it to the hub through the program's hub client.
void SendPageFrame(const VontarContext& context, const PageFrame& frame);

struct ChannelView {
    std::vector<ReportItem*> rows;
    // The instance-only command the view writes (none: none).
    std::optional<PageFrame> frame;
    // The item whose bits 0 and 1 the interlock boxes show (nullptr: none).
    ReportItem* flags = nullptr;
    bool groupBoxes = false;
    // The group items among the rows, group 1 first (empty without boxes).
    std::vector<ReportItem*> groups;
};

// A channel view for channel index 0-9.
ChannelView BuildChannelView(VontarContext& context, const Catalogue& catalogue, int channel);
std::vector<ReportItem*> GeneralRows(const Catalogue& catalogue);
std::vector<ReportItem*> GroupSyncRows(const Catalogue& catalogue);
std::vector<ReportItem*> StatusRows(const Catalogue& catalogue, int channel);

// A fixed-width line for the status list.
std::string FormatStatusRow(const std::string& text);
// The value cell of the view list: a dimmer group level of raw 252 reads
// "-----".
std::string ViewValueText(ReportItem& item);
// The ten entries of the Outputs box.
std::vector<std::string> ChannelComboEntries(const Catalogue& catalogue);
// The decimal text of a byte with bit b cleared when checked, set when not.
std::string InterlockText(std::uint8_t value, int bit, bool checked);
// The overcurrent reset for output 1-10; none without a target.
std::optional<PageFrame> OvercurrentResetFrame(const VontarContext& context, int output);
// After a double-click changed an item: which reboot requests it raises.
// Only a value on its way to the module raises one: a box left as it
// opened, a refused value or one the module already holds raises none.
void NoteChannelItemChange(VontarContext& context, ReportItem& item);
// Whether a reboot asked for may go now: not while a channel setting it is
// for is still on its way to the module. When the module took none of
// them (it refused them, or they were given up), both requests are
// withdrawn and the log says why; a clone's requests stand.
bool RebootMayGo(VontarContext& context);

// ---- Dimmer groups ----

// What a channel's group item says of its dimmer group: a level of 0 to
// 100 % is a member, raw 252 (126 %) not a member, and anything else (not
// reported, "no data", an error, a level past 100 %) no data. The row and
// the group's check box both read it.
enum class GroupMembership { kMember, kNotMember, kNoData };
GroupMembership MembershipOf(const ReportItem& group);
// The view list's value cell of a group item, after its membership.
std::string GroupRowText(ReportItem& group);

}  // namespace qx::vontar
