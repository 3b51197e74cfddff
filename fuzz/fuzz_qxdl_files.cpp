// Device-list files (.qxdl) as the compare command reads them, compared
// with a live list and with themselves: a file always matches itself, and
// what the hub writes for the entries it read reads back to the same keys.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "hub/bus/device_list_file.h"

using namespace qx::hub;

using fuzz::Check;

namespace {

std::vector<std::string> Keys(std::vector<CompareEntry> entries) {
    SortCompareEntries(entries);
    std::vector<std::string> keys;
    for (const CompareEntry& entry : entries) {
        keys.push_back(entry.sortKey);
    }
    return keys;
}

// A name the hub writes and reads back as it stands: bytes above 7F are
// left out, since Windows-1252 bytes that also read as UTF-8 are taken as
// UTF-8 by the one text decision.
bool Writable(const std::string& text) {
    return text.find_first_of(std::string("*\r\n\0", 4)) == std::string::npos &&
           std::none_of(text.begin(), text.end(),
                        [](char c) { return static_cast<unsigned char>(c) > 0x7F; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::WriteFile("list.qxdl", data, size);
    const std::optional<std::vector<CompareEntry>> file = ReadDeviceListFile(path);
    if (!file) {
        return 0;  // not text (UTF-16, a NUL byte): refused and named
    }

    std::vector<CompareEntry> live = {{0x42, "Maker", "Model X", ""},
                                      {0x80, "Not Found", "Not Found", ""}};
    (void)CompareDeviceLists(*file, live);
    Check(CompareDeviceLists(*file, *file) == std::string(kListsMatchText));

    std::vector<CompareEntry> writable;
    for (const CompareEntry& entry : *file) {
        if (Writable(entry.make) && Writable(entry.model)) {
            writable.push_back(entry);
        }
    }
    const std::string text = DeviceListFileText(writable, 0);
    const std::string again = fuzz::WriteFile(
        "again.qxdl", reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    const std::optional<std::vector<CompareEntry>> reread = ReadDeviceListFile(again);
    Check(reread.has_value());
    Check(Keys(*reread) == Keys(writable));
    return 0;
}
