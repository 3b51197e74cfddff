/*
 * Builds, at compile time, two 768-character tables of four-character cells, one cell for each
 * source address from 64 to 255, and reads tags and device-type names from them. MakeTable fills
 * each cell from the shared kHubTags list, and the tool table adds 148 and 149. A cell without a
 * tag holds the address as three digits. TagFrom serves both public tag functions and formats
 * addresses below 64 itself. DeviceTypeName is separate: it searches a list of inclusive address
 * ranges.
 */
#include "rvc/naming.h"

#include <array>
#include <cstdio>

namespace qx::rvc {

namespace {

// Tags for 64 onwards; the rest of the table holds the addresses themselves.
constexpr const char* kHubTags[] = {
    "GEN", "AGS", "INV", "INV", "CON", "SOC", "BAT", "CBT", "TNK", "LPG",  // 64-73
    "CON", "CON", "CHG", "ACL", "ACF", "ATS", "WEA", "LVL", "LVL", "ALV",  // 74-83
    "SLD", "SLD", "SLD", "SLD", "THM", "THM", "THM", "THM", "THM", "THM",  // 84-93
    "FUR", "FUR", "FUR", "AHT", "AHT", "AHT", "HYD", "WHT", "WHT", "AC ",  // 94-103
    "AC ", "AC ", "AC ", "REF", "ARF", "AFZ", "ICE", "STO", "AUD", "AUD",  // 104-113
    "AUD", "VID", "VID", "VID", "TVL", "TVL", "GAS", "GAS", "GAS", "GAS",  // 114-123
    "GAS", "GAS", "AAS", "PMP", "FIL", "DMP", "AWN", "DIM", "KPD", "TPM",  // 124-133
    "SHD", "LCK", "GPS", "ACL", "MTR", "DSC", "ACS", "SOL", "FAN", "EXT",  // 134-143
    "ALM", "WDW", "DCL", "STP",                                            // 144-147
};
// The static_assert fails the build unless the list holds exactly one tag for each address from 64
// to 147, so cell k always belongs to address 64 + k.
constexpr std::size_t kHubTagCount = sizeof(kHubTags) / sizeof(kHubTags[0]);
static_assert(kHubTagCount == 148 - 64);

// 192 cells of four characters cover addresses 64 through 255, so every uint8_t from 64 up has a
// cell.
constexpr std::size_t kTableLength = 192 * 4;

// Example: with toolExtras false, address 150 is k = 86, past the 84 listed tags, so its cell at
// offset 344 reads "150."; address 70 is k = 6 and gets "BAT.".
constexpr std::array<char, kTableLength> MakeTable(bool toolExtras) {
    std::array<char, kTableLength> table{};
    for (std::size_t k = 0; k < 192; ++k) {
        const unsigned address = 64 + static_cast<unsigned>(k);
        const char* tag = nullptr;
        if (k < kHubTagCount) {
            tag = kHubTags[k];
        } else if (toolExtras && address == 148) {
            tag = "VLV";
        } else if (toolExtras && address == 149) {
            tag = "BKR";
        }
        // Exactly three characters of a tag are copied, so "AC " keeps its trailing blank.
        char* cell = table.data() + 4 * k;
        if (tag != nullptr) {
            cell[0] = tag[0];
            cell[1] = tag[1];
            cell[2] = tag[2];
        } else {
            cell[0] = static_cast<char>('0' + address / 100);
            cell[1] = static_cast<char>('0' + address / 10 % 10);
            cell[2] = static_cast<char>('0' + address % 10);
        }
        cell[3] = '.';
    }
    return table;
}

constexpr auto kHubTable = MakeTable(false);
constexpr auto kToolTable = MakeTable(true);

// Example: address 5 gives "  5", padded to three characters like a tag. Address 255 reads offset
// 4 × 191 = 764 and gives "255". The '.' of each cell is left off.
std::string TagFrom(std::string_view table, std::uint8_t address) {
    if (address < 64) {
        char text[8];
        std::snprintf(text, sizeof text, "%3d", address);
        return text;
    }
    return std::string(table.substr(4u * (address - 64u), 3));
}

}  // namespace

// Both views span all 768 characters, dots included, and point into constexpr arrays with static
// storage.
const std::string_view DeviceCategoryTags(kHubTable.data(), kHubTable.size());
const std::string_view ToolDeviceCategoryTags(kToolTable.data(), kToolTable.size());

std::string DeviceCategoryTag(std::uint8_t address) {
    return TagFrom(DeviceCategoryTags, address);
}
std::string ToolDeviceCategoryTag(std::uint8_t address) {
    return TagFrom(ToolDeviceCategoryTags, address);
}

namespace {

struct NameRange {
    std::uint8_t first;
    std::uint8_t last;
    const char* name;
};

constexpr NameRange kTypeNames[] = {
    {0, 0, "Engine"},
    {2, 2, "Turbocharger"},
    {3, 3, "Transmission"},
    {5, 5, "Shift Console"},
    {33, 33, "Chassis Data Collector"},
    {51, 51, "Tire Monitor"},
    {64, 64, "Generator"},
    {65, 65, "Genstart Controller"},
    {66, 66, "Inverter"},
    {67, 67, "Inverter #2"},
    {68, 68, "Control Panel"},
    {69, 71, "Battery"},
    {72, 72, "Water/Waste Tank System"},
    {73, 73, "LPG Tank System"},
    {74, 75, "Converter"},
    {76, 76, "Charge Controller"},
    {77, 77, "AC Load Monitor / Controller"},
    {78, 78, "AC Fault Protection System"},
    {79, 79, "Transfer Switch"},
    {80, 80, "Weather Station"},
    {81, 81, "Hydraulic System Controller"},
    {82, 82, "Hydraulic Leveling System"},
    {83, 83, "Air Leveling System"},
    {84, 84, "Slide Room #1"},
    {85, 85, "Slide Room #2"},
    {86, 86, "Slide Room #3"},
    {87, 87, "Slide Room #4"},
    {88, 88, "Main Thermostat"},
    {89, 89, "Bedroom Thermostat"},
    {90, 93, "Aux Thermostat"},
    {94, 94, "Furnace (Conventional)"},
    {95, 96, "Aux. Furnace"},
    {97, 99, "Aux. Heat"},
    {100, 100, "Furnace (Hydronic)"},
    {101, 102, "Water Heater"},
    {103, 106, "Air Conditioner"},
    {107, 107, "Refrigerator"},
    {108, 108, "Aux. Refer / Wine Cooler"},
    {109, 109, "Aux. Freezer"},
    {110, 110, "Ice Maker"},
    {111, 111, "Stove"},
    {112, 114, "Audio Entertainment"},
    {115, 117, "Video Entertainment"},
    {118, 119, "TV Lift"},
    {120, 125, "Gas Detector"},
    {126, 126, "Active Air Suspension"},
    {127, 127, "Water Pump"},
    {128, 128, "AutoFill"},
    {129, 129, "Waste Dump"},
    {130, 130, "Awning"},
    {131, 131, "DC Load Control"},
    {132, 132, "DC Input / Keypad"},
    {133, 133, "Tire Monitor"},
    {134, 134, "Window Shade Control"},
    {135, 135, "Door / Window Control"},
    {136, 136, "GPS"},
    {137, 137, "AC Load"},
    {138, 138, "DC Motor"},
    {139, 139, "DC Disconnect"},
    {140, 140, "AC Source"},
    {141, 141, "Solar Controller"},
    {142, 142, "Roof Fan"},
    {143, 143, "External Interface"},
    {144, 144, "Generic Alarm"},
    {249, 249, "Service Tool"},
    {250, 250, "System Clock"},
    {251, 251, "Data Logger"},
    {252, 252, "Chassis Bridge"},
    {253, 253, "Network Bridge"},
};

}  // namespace

// Returns the name of the first range that holds the address. For example, 70 lies in 69 to 71 and
// gives "Battery", while 1 and 145 match no range.
const char* DeviceTypeName(std::uint8_t address) {
    for (const auto& r : kTypeNames)
        if (address >= r.first && address <= r.last)
            return r.name;
    return "Unknown Device Type";
}

}  // namespace qx::rvc
