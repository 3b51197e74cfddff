// The module files under tests/fixtures, how the tests read one and write
// their own.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "hub/modules/module.h"

namespace qx::hub {

inline std::string ModuleFixture(const std::string& name) {
    return std::string(QX_MODULE_FIXTURES) + "/" + name;
}

// The entry the file at `path` reads as; a failed read fails the test.
inline Module ReadModule(const std::string& path) {
    Module entry;
    EXPECT_TRUE(entry.ReadModuleFile(path)) << path;
    return entry;
}

// Writes `text` as the file at `path`, making the folders it lies in.
inline void WriteModuleFolderFile(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

}  // namespace qx::hub
