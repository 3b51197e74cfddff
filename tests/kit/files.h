// Whole files as a test reads and writes them: what a program wrote (a
// log, a clone file, a screenshot), and the input a test hands it.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qx::kit {

// The file's bytes; empty when it does not exist (yet).
inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the file's bytes with `text`; false when it could not be written.
inline bool WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out.flush());
}

// Each of `lines` ended by a newline, as a window script is read.
inline bool WriteLines(const std::string& path, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return WriteFile(path, text);
}

}  // namespace qx::kit
