// RV-C naming tables: the three-letter device-category tags and the
// device-type names of the default source addresses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qx::rvc {

// The 768-character tag table: 192 entries of a 3-character tag and '.',
// entry k for source address 64 + k; an entry without a tag holds its own
// address as three digits. The hub's table names 64 to 147.
extern const std::string_view DeviceCategoryTags;
// The tool framework's copy, which also names 148 (VLV) and 149 (BKR).
extern const std::string_view ToolDeviceCategoryTags;

// The tag of an address: the table entry for 64 and above, "%3d" below.
std::string DeviceCategoryTag(std::uint8_t address);
std::string ToolDeviceCategoryTag(std::uint8_t address);

// The readable name of a default source address ("Unknown Device Type" for
// addresses RV-C gives no name).
const char* DeviceTypeName(std::uint8_t address);

}  // namespace qx::rvc
