/*
 * Tests the device-naming lookups over every address. DeviceCategoryTag is checked against a table
 * built from address ranges, and any address outside those ranges is shown as its number
 * right-aligned in three columns. ToolDeviceCategoryTag is expected to differ from it only at 148
 * and 149. The packed tag strings are checked at their ends and at those two addresses.
 * DeviceTypeName is checked on chosen addresses and by a count of the named ones.
 */
#include "rvc/naming.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace qx::rvc;

namespace {

// The tag list as RV-C's address ranges give it.
struct TagRange {
    // first and last are both inclusive, so {66, 67, "INV"} covers two addresses.
    int first;
    int last;
    const char* tag;
};

// The ranges run from 64 to 147, and some tags appear twice (CON, ACL). "AC " keeps a trailing
// blank so that every tag is three characters.
constexpr TagRange kTagRanges[] = {
    {64, 64, "GEN"},   {65, 65, "AGS"},   {66, 67, "INV"},   {68, 68, "CON"},   {69, 69, "SOC"},
    {70, 70, "BAT"},   {71, 71, "CBT"},   {72, 72, "TNK"},   {73, 73, "LPG"},   {74, 75, "CON"},
    {76, 76, "CHG"},   {77, 77, "ACL"},   {78, 78, "ACF"},   {79, 79, "ATS"},   {80, 80, "WEA"},
    {81, 82, "LVL"},   {83, 83, "ALV"},   {84, 87, "SLD"},   {88, 93, "THM"},   {94, 96, "FUR"},
    {97, 99, "AHT"},   {100, 100, "HYD"}, {101, 102, "WHT"}, {103, 106, "AC "}, {107, 107, "REF"},
    {108, 108, "ARF"}, {109, 109, "AFZ"}, {110, 110, "ICE"}, {111, 111, "STO"}, {112, 114, "AUD"},
    {115, 117, "VID"}, {118, 119, "TVL"}, {120, 125, "GAS"}, {126, 126, "AAS"}, {127, 127, "PMP"},
    {128, 128, "FIL"}, {129, 129, "DMP"}, {130, 130, "AWN"}, {131, 131, "DIM"}, {132, 132, "KPD"},
    {133, 133, "TPM"}, {134, 134, "SHD"}, {135, 135, "LCK"}, {136, 136, "GPS"}, {137, 137, "ACL"},
    {138, 138, "MTR"}, {139, 139, "DSC"}, {140, 140, "ACS"}, {141, 141, "SOL"}, {142, 142, "FAN"},
    {143, 143, "EXT"}, {144, 144, "ALM"}, {145, 145, "WDW"}, {146, 146, "DCL"}, {147, 147, "STP"},
};

// Formats with "%3d": 7 becomes "  7" and 255 stays "255", the same width as a tag.
std::string Padded(int address) {
    char text[16];
    std::snprintf(text, sizeof text, "%3d", address);
    return text;
}

TEST(DeviceCategoryTag, EveryAddress) {
    // Every address starts as its padded number, and the range loop then overwrites the tagged
    // ones.
    std::string expected[256];
    for (int a = 0; a < 256; ++a)
        expected[a] = Padded(a);
    for (const auto& r : kTagRanges)
        for (int a = r.first; a <= r.last; ++a)
            expected[a] = r.tag;
    for (int a = 0; a < 256; ++a) {
        SCOPED_TRACE(a);
        EXPECT_EQ(DeviceCategoryTag(static_cast<std::uint8_t>(a)), expected[a]);
        std::string tool = a == 148 ? "VLV" : a == 149 ? "BKR" : expected[a];
        EXPECT_EQ(ToolDeviceCategoryTag(static_cast<std::uint8_t>(a)), tool);
    }
}

TEST(DeviceCategoryTag, TableText) {
    // Four characters per entry (three, then '.') for addresses 64 through 255: 192 × 4 = 768. An
    // address's entry starts at 4 × (address - 64), so 148 starts at 336.
    ASSERT_EQ(DeviceCategoryTags.size(), 768u);
    EXPECT_EQ(DeviceCategoryTags.substr(0, 28), "GEN.AGS.INV.INV.CON.SOC.BAT.");
    EXPECT_EQ(DeviceCategoryTags.substr(768 - 12), "253.254.255.");
    EXPECT_EQ(DeviceCategoryTags.substr(4 * (148 - 64), 8), "148.149.");
    // At 148 and 149 the tool table has tags where the plain table has the numbers "148." and
    // "149.".
    EXPECT_EQ(ToolDeviceCategoryTags.substr(4 * (148 - 64), 12), "VLV.BKR.150.");
}

TEST(DeviceTypeName, NamedAndUnknownAddresses) {
    struct Case {
        int address;
        const char* name;
    };
    const Case cases[] = {
        {0, "Engine"},
        {1, "Unknown Device Type"},
        {33, "Chassis Data Collector"},
        {67, "Inverter #2"},
        {71, "Battery"},
        {93, "Aux Thermostat"},
        {103, "Air Conditioner"},
        {108, "Aux. Refer / Wine Cooler"},
        {144, "Generic Alarm"},
        {145, "Unknown Device Type"},
        {248, "Unknown Device Type"},
        {249, "Service Tool"},
        {253, "Network Bridge"},
        {254, "Unknown Device Type"},
        {255, "Unknown Device Type"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(DeviceTypeName(static_cast<std::uint8_t>(c.address)), c.name) << c.address;

    // Every address without a name gives "Unknown Device Type", so counting the others over all
    // 256 pins the number of named addresses.
    int named = 0;
    for (int a = 0; a < 256; ++a)
        if (std::string(DeviceTypeName(static_cast<std::uint8_t>(a))) != "Unknown Device Type")
            ++named;
    EXPECT_EQ(named, 92);
}

}  // namespace
