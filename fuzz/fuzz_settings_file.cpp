// The settings file as the programs read and update it: any file, values
// read by name, then one number and one text written. What was written
// reads back, and the file stays readable.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "platform/settings.h"

using fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    // The first bytes choose the names: a short section and value name of
    // the file's own bytes, so that they meet the file's lines.
    const std::size_t sectionLength = data[0] % 12;
    const std::size_t nameLength = data[1] % 12;
    const std::uint8_t* rest = data + 2;
    const std::size_t restSize = size - 2;
    const std::string_view bytes(reinterpret_cast<const char*>(rest), restSize);
    const std::string section(bytes.substr(0, sectionLength));
    const std::string name(bytes.substr(std::min(sectionLength, bytes.size()), nameLength));

    const std::string path = fuzz::WriteFile("registry.txt", rest, restSize);
    qx::platform::SettingsStore store(path);
    (void)store.ReadDword("Quexarion", "DebugPortEnabled");
    (void)store.ReadString("Quexarion", "ModuleFolder");
    (void)store.ReadDword(section, name);
    (void)store.ReadString(section, name);

    if (store.WriteDword(section, name, 0x12345678)) {
        Check(store.ReadDword(section, name) == 0x12345678u);
    }
    const std::string text = "C:\\Quill \"marsh\"\t\xE9";
    if (store.WriteString("Quexarion", name, text)) {
        Check(store.ReadString("Quexarion", name) == text);
    }
    if (store.WriteString(section, "Value", bytes.substr(0, 40))) {
        Check(store.ReadString(section, "Value") == std::string(bytes.substr(0, 40)));
    }
    return 0;
}
