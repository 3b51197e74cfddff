// Whole files as a test reads and writes them: what a program wrote (a
// log, a clone file, a screenshot), and the scripts a program runs.
#pragma once

#include <string>
#include <vector>

namespace qx::rig {

// The file's bytes; empty when it does not exist (yet).
std::string ReadFile(const std::string& path);
// Replaces the file's bytes with `text`; false when it could not be written.
bool WriteFile(const std::string& path, const std::string& text);
// Each of `lines` ended by a newline, as a window script is read.
bool WriteLines(const std::string& path, const std::vector<std::string>& lines);

}  // namespace qx::rig
