// Fixed-width text columns for list rows and log lines.
#pragma once

#include <string>

// Pads `text` with blanks to `width` (before it when right-aligned); a longer
// text keeps its first width - 2 characters followed by "..".
inline void PadText(std::string& text, int width, bool right_align) {
    const auto w = static_cast<std::size_t>(width < 0 ? 0 : width);
    if (text.size() < w) {
        const std::string blanks(w - text.size(), ' ');
        text = right_align ? blanks + text : text + blanks;
    } else if (text.size() > w) {
        text = text.substr(0, w >= 2 ? w - 2 : 0) + "..";
    }
}
