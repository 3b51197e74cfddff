#include "hub/script/quick_script_file.h"

#include <fstream>
#include <iterator>

namespace qx::hub {

std::string QuickScriptFile::Load() {
    std::ifstream in(path_, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t lf = bytes.find('\n');
    crlf_ = lf == std::string::npos || (lf > 0 && bytes[lf - 1] == '\r');
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            continue;  // the line feed that follows stands for both
        }
        text.push_back(bytes[i]);
    }
    return text;
}

qx::platform::FileWrite QuickScriptFile::Save(const std::string& text) const {
    std::string bytes;
    bytes.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        if (c == '\n' && crlf_) {
            bytes.push_back('\r');
        }
        bytes.push_back(c);
    }
    return qx::platform::ReplaceFile(path_, bytes);
}

std::string QuickScriptFile::SaveFailedText(const qx::platform::FileWrite& failure) const {
    return "The script could not be saved to " + path_ + ": " + failure.Reason() +
           "\r\nIt has not been run.";
}

}  // namespace qx::hub
