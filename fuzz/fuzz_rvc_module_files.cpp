// Module files (.RVC) as the module manager reads them, then every entry's
// tests run against a known device and one without a node, and its report.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "hub/modules/module.h"

using namespace qx::hub;

using fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::WriteFile("module.RVC", data, size);
    Module module;
    // A file that is not text, or gives no key, is refused and named; what
    // is left of the entry must still be safe to use.
    (void)module.ReadModuleFile(path);
    Check(module.kind >= ModuleKindNone && module.kind <= ModuleKindMessage);

    ModuleDevice known;
    known.defaultAddress = 0x42;
    known.currentAddress = 0x42;
    known.node = ModuleNode{"Quillmarsh", "KV2200", "SN 0001234", "ID-77"};
    ModuleResults results{};
    (void)module.AppliesTo(known, &results);
    for (std::uint32_t word : results) {
        Check(word <= 3);
    }
    ModuleDevice unknown;
    (void)module.AppliesTo(unknown);
    (void)module.FullName(module.file);
    (void)module.ReportText();
    return 0;
}
