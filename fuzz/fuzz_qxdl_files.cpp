// Device-list files (.qxdl) as the compare command reads them, compared
// with a live list and with themselves: a file always matches itself, and
// what the hub writes for the entries it read reads back to the same keys.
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

bool Writable(const std::string& text) {
    return text.find_first_of(std::string("*\r\n\0", 4)) == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::WriteFile("list.qxdl", data, size);
    const std::optional<std::vector<CompareEntry>> file = ReadDeviceListFile(path);
    Check(file.has_value());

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
