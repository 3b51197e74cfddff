/*
 * Turns device lists into .qxdl text and back, and compares two lists. LiveCompareEntries pairs
 * each live device with its node's make and model, keeping only bytes a file line can carry;
 * DeviceListFileText writes these entries out. ReadDeviceListFile parses each "DSA" line with
 * ParseDeviceListLine. CompareDeviceLists sorts both sides by a built key and walks them together,
 * reporting entries that appear on only one side.
 */
#include "hub/bus/device_list_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "platform/text.h"
#include "platform/text_lines.h"
#include "rvc/naming.h"
#include "rvc/numbers.h"
#include "rvc/text_helpers.h"

namespace qx::hub {

namespace {

constexpr std::string_view kNotFound = "Not Found";

// The bytes a device list field may hold ('*' separates fields).
std::string FileField(std::string_view text) {
    std::string field;
    for (const char c : text) {
        // '*' is dropped because it separates fields, so a make containing one cannot split into
        // extra fields when the file is read back.
        if (rvc::IsFileLineByte(static_cast<unsigned char>(c)) && c != '*') {
            field.push_back(c);
        }
    }
    return field;
}

std::string AddressText(std::uint8_t address) {
    return qx::platform::StrPrintf("%3d", address);
}

std::string ReportLine(std::string_view label, const CompareEntry& entry) {
    return std::string(label) + AddressText(entry.defaultSourceAddress) + " " +
           rvc::DeviceCategoryTag(entry.defaultSourceAddress) + " " + entry.make + " " +
           entry.model + "\r\n";
}

}  // namespace

std::vector<CompareEntry> LiveCompareEntries(const std::vector<RVCNode>& nodes,
                                             const std::vector<RVCDevice>& devices) {
    std::vector<CompareEntry> entries;
    entries.reserve(devices.size());
    for (const RVCDevice& device : devices) {
        CompareEntry entry;
        entry.defaultSourceAddress = device.defaultSourceAddress;
        // The node is looked up by the device's current source address, while the entry keeps the
        // default source address.
        const auto node = std::find_if(nodes.begin(), nodes.end(), [&](const RVCNode& n) {
            return n.address == device.sourceAddress;
        });
        entry.make = FileField(node != nodes.end() ? node->make : kNotFound);
        entry.model = FileField(node != nodes.end() ? node->model : kNotFound);
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::string DeviceListFileText(const std::vector<CompareEntry>& entries, std::time_t created) {
    std::string text =
        qx::platform::FormatLocalTime("Created: %A, %B %d, %Y  at %H:%M:%S\r\n", created);
    for (const CompareEntry& entry : entries) {
        text += "DSA " + AddressText(entry.defaultSourceAddress) + " *" + entry.make + "*" +
                entry.model + "*\r\n";
    }
    return text;
}

CompareEntry ParseDeviceListLine(std::string_view line) {
    CompareEntry entry;
    // In "DSA %3d" the address sits at characters 4 to 6: "DSA  66 *A*B*" reads 66, and a value
    // such as 300 keeps its low byte, 44.
    if (line.size() > 4) {
        // The number field as atoi reads it (blanks, a sign, digits), low 8 bits.
        const std::int64_t address = rvc::ReadClamped(line.substr(4, 3), rvc::kLeadingDecimal);
        entry.defaultSourceAddress = static_cast<std::uint8_t>(address & 0xFF);
    }
    // A line of 8 characters or fewer gives an empty make and an empty model.
    std::string_view fields = line.size() > 8 ? line.substr(8) : std::string_view();
    if (!fields.empty() && fields.front() == '*') {
        fields.remove_prefix(1);  // the '*' that opens the make
    }
    // "*A*B*" gives make "A" and model "B". Without a second '*', the make runs to the end of the
    // line and the model stays empty.
    const std::size_t makeEnd = std::min(fields.find('*'), fields.size());
    entry.make = std::string(fields.substr(0, makeEnd));
    if (makeEnd < fields.size()) {
        const std::string_view rest = fields.substr(makeEnd + 1);
        entry.model = std::string(rest.substr(0, std::min(rest.find('*'), rest.size())));
    }
    return entry;
}

void SortCompareEntries(std::vector<CompareEntry>& entries) {
    for (CompareEntry& entry : entries) {
        // Only six model characters enter the key, so models such as "Model12" and "Model13" with
        // the same make and address count as the same device.
        entry.sortKey = AddressText(entry.defaultSourceAddress) + entry.model.substr(0, 6) +
                        std::string(1, '\0') + entry.make;
    }
    // std::string compares bytes as unsigned characters, as strcmp does.
    std::stable_sort(
        entries.begin(), entries.end(),
        [](const CompareEntry& a, const CompareEntry& b) { return a.sortKey < b.sortKey; });
}

std::optional<std::vector<CompareEntry>> ReadDeviceListFile(const std::string& path,
                                                            std::vector<std::string>* notes) {
    const auto note = [&](std::string text) {
        if (notes != nullptr) {
            notes->push_back(std::move(text));
        }
    };
    // A device list holds a line per device: a few kilobytes.
    constexpr std::uintmax_t kMaxDeviceListBytes = 1024 * 1024;
    const qx::platform::TextFile file = qx::platform::ReadTextFile(path, kMaxDeviceListBytes);
    // An unreadable file gives nullopt, with the reason as the only note.
    if (!file.read()) {
        note("The file was not read: " + file.refusal + ".");
        return std::nullopt;
    }
    std::vector<CompareEntry> entries;
    for (const qx::platform::TextLine& line : file.lines) {
        // The "Created:" line, and any other line without the prefix, is skipped.
        if (!line.text.starts_with("DSA")) {
            continue;
        }
        // A line that lost bytes is left out rather than compared with damaged text.
        if (line.lost != 0) {
            note("Not compared: " + line.LostNote() + ".");
            continue;
        }
        entries.push_back(ParseDeviceListLine(line.text));
    }
    // An empty list is still returned rather than nullopt, so the comparison goes ahead.
    if (entries.empty()) {
        note("The file gives no device (no \"DSA\" line): every live device shows as Extra.");
    }
    return entries;
}

std::string CompareDeviceLists(std::vector<CompareEntry> file, std::vector<CompareEntry> live) {
    // The lists arrive by value, so sorting leaves the caller's copies untouched.
    SortCompareEntries(file);
    SortCompareEntries(live);
    std::string report;
    std::size_t f = 0;
    std::size_t l = 0;
    // With keys file [A, C] and live [B, C]: A < B reports Missing A, then B < C reports Extra B,
    // and then the two C keys match. Duplicate keys pair off one for one, and any left over are
    // reported.
    while (f < file.size() || l < live.size()) {
        if (f < file.size() && l < live.size() && file[f].sortKey == live[l].sortKey) {
            ++f;
            ++l;
        } else if (l == live.size() || (f < file.size() && file[f].sortKey < live[l].sortKey)) {
            report += ReportLine("Missing: ", file[f++]);
        } else {
            report += ReportLine("Extra  : ", live[l++]);
        }
    }
    if (report.empty()) {
        report = kListsMatchText;
    }
    return report;
}

}  // namespace qx::hub
