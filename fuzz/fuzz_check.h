// What the fuzz targets share: a check that stops the run with its line,
// and a file in a private folder for the readers that take a path.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

inline void Check(bool condition, int line = __builtin_LINE()) {
    if (!condition) {
        std::fprintf(stderr, "check failed at line %d\n", line);
        std::abort();
    }
}

// A private folder for this process (made once, left to the system's
// cleaning of /tmp: libFuzzer ends a run by exit()).
inline const std::string& Folder() {
    static const std::string folder = [] {
        std::string pattern = "/tmp/qx-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern.data());
        Check(made != nullptr);
        return std::string(made);
    }();
    return folder;
}

// Writes the input as the file `name` in the private folder; its path.
inline std::string WriteFile(const std::string& name, const std::uint8_t* data, std::size_t size) {
    const std::string path = Folder() + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    Check(file != nullptr);
    Check(size == 0 || std::fwrite(data, 1, size, file) == size);
    Check(std::fclose(file) == 0);
    return path;
}

}  // namespace fuzz
