// Device-list files (.qxdl) and the comparison of a vehicle against one.
//
// The file is Windows-1252 text with CR LF line ends: a line
// "Created: <weekday>, <month> <day>, <year>  at <hh:mm:ss>", then one line
// per device, "DSA %3d *make*model*", with the device's default source
// address and the make and model of its node ("Not Found" for both when the
// node is unknown). Nothing else.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hub/bus/rvc_node.h"

namespace qx::hub {

inline constexpr std::string_view kFileErrorCaption = "File Error";
inline constexpr std::string_view kLoadFailedText = "Failed to load file.";
inline constexpr std::string_view kSaveFailedText = "Failed to save file.";
inline constexpr std::string_view kListsMatchText = "Device Lists Match.";

// One device of a file or of the live list.
struct CompareEntry {
    std::uint8_t defaultSourceAddress = 0;
    std::string make;
    std::string model;
    // The address as "%3d", the first 6 characters of the model, a NUL and
    // the make: equal keys are the same device, and the NUL keeps a short
    // model from running into the make.
    std::string sortKey;
};

// The live devices in list order, each with its node's make and model.
// Bytes a file line cannot carry are left out, so that an exported list
// compares equal to the list it came from.
std::vector<CompareEntry> LiveCompareEntries(const std::vector<RVCNode>& nodes,
                                             const std::vector<RVCDevice>& devices);

// The whole file: the creation line for `created` (local time) and one line
// per entry.
std::string DeviceListFileText(const std::vector<CompareEntry>& entries, std::time_t created);

// A "DSA" line: the address from characters 4 to 6 (leading blanks
// allowed), then make and model as the fields between the '*'s from
// character 8 on. Every '*' ends a field, so an empty make or model stays
// empty.
CompareEntry ParseDeviceListLine(std::string_view line);

// Builds the keys and sorts by them, byte by byte; equal keys keep their
// order.
void SortCompareEntries(std::vector<CompareEntry>& entries);

// The "DSA" lines of a file in file order; nullopt when it cannot be read.
// `notes` receives why not, each "DSA" line it could not read, and a word
// when the file gives no device at all.
std::optional<std::vector<CompareEntry>> ReadDeviceListFile(
    const std::string& path, std::vector<std::string>* notes = nullptr);

// "Missing: " lines for file entries without a live match and "Extra  : "
// lines for live entries without a file match, in key order; "Device Lists
// Match." when there are none.
std::string CompareDeviceLists(std::vector<CompareEntry> file, std::vector<CompareEntry> live);

}  // namespace qx::hub
