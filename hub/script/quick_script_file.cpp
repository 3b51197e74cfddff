/*
 * Loads a script file as editor text and saves edits back in the file's own form. Load records the
 * line-ending style, whether the bytes are UTF-8 and whether they open with a byte order mark, or
 * else a refusal with a note. Save reverses those choices on the text, so it relies on flags set
 * by an earlier Load. SaveFailedText words a failed save.
 */
#include "hub/script/quick_script_file.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>

#include "hub/script/script_language.h"
#include "platform/text.h"
#include "platform/text_lines.h"

namespace qx::hub {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// A raw line as the programs hold it, its tabs kept: the editor shows the
// file's own layout. A tab never lies inside a UTF-8 character, so each
// run between tabs decodes alone.
void DecodeKeepingTabs(qx::platform::TextLine& line, bool utf8) {
    // Each tab-free run is decoded on its own; the first non-zero lost count among the runs
    // becomes the line's.
    std::string text;
    std::string_view rest = line.text;
    for (;;) {
        const std::size_t tab = rest.find('\t');
        qx::platform::TextLine run;
        run.text = std::string(rest.substr(0, tab));
        qx::platform::DecodeLine(run, utf8);
        text += run.text;
        if (line.lost == 0) {
            line.lost = run.lost;
        }
        if (tab == std::string_view::npos) {
            break;
        }
        text += '\t';
        rest.remove_prefix(tab + 1);
    }
    line.text = std::move(text);
}

}  // namespace

std::string QuickScriptFile::Load() {
    // Defaults are reset first, so a missing file leaves CRLF, no mark and no refusal, and a later
    // Save writes it that way.
    crlf_ = true;
    utf8_ = mark_ = false;
    refusal_.clear();
    note_.clear();
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path_, error);
    // A missing file, or one whose status cannot be read, gives empty text and no note.
    if (!std::filesystem::exists(status)) {
        return {};
    }
    std::string bytes;
    if (!std::filesystem::is_regular_file(status)) {
        refusal_ = "it is no plain file";
    } else if (std::filesystem::file_size(path_, error) > ScriptLanguage::kMaxFileBytes) {
        refusal_ = ScriptLanguage::kTooLargeText;
    } else {
        std::ifstream in(path_, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // An empty answer from NotEightBitText means the bytes are accepted.
        refusal_ =
            in.bad() || !in.is_open() ? "it cannot be read" : qx::platform::NotEightBitText(bytes);
    }
    if (!refusal_.empty()) {
        // With a refusal set, Save returns EEXIST and the file is never overwritten.
        note_ = path_ + " was not read: " + refusal_ + ".\r\nRun keeps it as it is.";
        return {};
    }
    const std::size_t lf = bytes.find('\n');
    // Only the first line feed decides: "a\r\nb\n" counts as CRLF, and a file with no line feed at
    // all does too.
    crlf_ = lf == std::string::npos || (lf > 0 && bytes[lf - 1] == '\r');
    utf8_ = qx::platform::IsUtf8Text(bytes);
    mark_ = bytes.starts_with(kUtf8Mark);
    std::string text;
    text.reserve(bytes.size());
    bool first = true;
    qx::platform::LineSplitter lines([&](qx::platform::TextLine&& line) {
        DecodeKeepingTabs(line, utf8_);
        // Only the first line with lost characters gets a note.
        if (line.lost != 0 && note_.empty()) {
            note_ = path_ + ": " + line.LostNote() + ": it shows, and is saved, as \"?\".";
        }
        text += (first ? "" : "\n") + line.text;
        first = false;
    });
    lines.Feed(bytes);
    lines.End();
    // A final line ending is restored, so the text ends with '\n' when the file ended with one.
    if (bytes.ends_with('\n') || bytes.ends_with('\r')) {
        text += '\n';
    }
    return text;
}

qx::platform::FileWrite QuickScriptFile::Save(const std::string& text) const {
    if (!refusal_.empty()) {
        return {EEXIST};
    }
    std::string lines;
    lines.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        // In a CRLF file each '\n' becomes "\r\n": "a\nb" is saved as "a\r\nb".
        if (c == '\n' && crlf_) {
            lines.push_back('\r');
        }
        lines.push_back(c);
    }
    // The text is converted from CP1252 to UTF-8 only for a file that was UTF-8.
    const std::string bytes =
        std::string(mark_ ? kUtf8Mark : "") + (utf8_ ? qx::platform::Cp1252ToUtf8(lines) : lines);
    return qx::platform::ReplaceFile(path_, bytes);
}

std::string QuickScriptFile::SaveFailedText(const qx::platform::FileWrite& failure) const {
    // For a refused file the refusal, not the write result, explains the failure.
    const std::string why =
        refusal_.empty() ? failure.Reason() : "it was not read (" + refusal_ + ")";
    return "The script could not be saved to " + path_ + ": " + why + "\r\nIt has not been run.";
}

}  // namespace qx::hub
