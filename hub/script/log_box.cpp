/*
 * Implements the log's open last line: AppendText takes that line back out, appends the text,
 * splits it at carriage returns and reports where rewriting starts.
 */
#include "hub/script/log_box.h"

#include <algorithm>

namespace qx::hub {

std::size_t LogBox::AppendText(std::vector<std::string>& lines, std::string_view text) {
    std::size_t first = 0;
    std::string combined;
    // Example: {"a"} with "b\rc" becomes {"ab","c"} and returns 0.
    if (!lines.empty()) {
        first = lines.size() - 1;
        combined = std::move(lines.back());
        lines.pop_back();
    }
    combined.append(text);
    std::erase(combined, '\n');
    std::size_t start = 0;
    for (std::size_t cr = combined.find('\r'); cr != std::string::npos;
         cr = combined.find('\r', start)) {
        lines.push_back(combined.substr(start, cr - start));
        start = cr + 1;
    }
    lines.push_back(combined.substr(start));
    return first;
}

std::size_t LogBox::AppendLine(std::vector<std::string>& lines, std::string_view text) {
    const std::size_t first = AppendText(lines, text);
    lines.emplace_back();
    return first;
}

}  // namespace qx::hub
