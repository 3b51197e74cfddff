/*
 * Reads and writes whole files in binary mode, so line endings pass through unchanged; a file that
 * cannot be opened reads as empty. WriteFile reports whether the flush succeeded, and WriteLines
 * ends every line, the last included, with "\n".
 */
#include "tests/support/files.h"

#include <fstream>
#include <iterator>

namespace qx::rig {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out.flush());
}

bool WriteLines(const std::string& path, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return WriteFile(path, text);
}

}  // namespace qx::rig
