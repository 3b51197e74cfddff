// A list of lines used as a log, as the hub's script windows show it. The
// last line is open: the next text continues it. The logic works on a plain
// list of lines; a window's list widget mirrors the lines from the index
// each call returns.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qx::hub {

class LogBox {
  public:
    // Appends `text` to the open last line. Line feeds are removed; each
    // carriage return closes a line, and what follows the last one is the
    // new open line (possibly empty). Returns the index of the first line
    // that changed: every line from there on is new or rewritten.
    static std::size_t AppendText(std::vector<std::string>& lines, std::string_view text);
    // AppendText, then a fresh empty open line, so the text stands as a
    // finished line.
    static std::size_t AppendLine(std::vector<std::string>& lines, std::string_view text);
};

}  // namespace qx::hub
