/*
 * Helpers for reading and writing clone-file text. They check a clone file's path, sort each line
 * by its leading keyword through one shared reader, and split a keyword from its body. Others
 * strip an instance suffix from a title, match a hand-edited title, and make values and paths fit
 * for the file and the log. The reader in QcfLineReader is a function-local static: it is built on
 * first use, and every later call shares it, UnreadableLine's among them.
 */
#include "toolkit/clone/clone_text.h"

#include <algorithm>

#include "platform/text.h"

namespace qx::toolkit {

namespace clone_text {

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
    return qx::platform::EqualsIgnoringAsciiCase(a, b);
}

bool IsCloneFilePath(const std::string& path) {
    std::string lower(path);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return qx::platform::ToLowerAscii(c); });
    // The match may sit anywhere in the path, so "set.qcf.txt" passes as well as "set.QCF".
    return lower.find(".qcf") != std::string::npos;
}

const CloneLineReader& QcfLineReader() {
    static const CloneLineReader reader({
        .form =
            [](std::string_view text) {
                // The keyword stops at the first blank, so for ":SET A=1" it is ":SET", and
                // AfterKeyword(text, 4) returns "A=1", which starts past the keyword and its
                // blank.
                const std::string keyword = Keyword(std::string(text));
                if (keyword == ":SET") {
                    return CloneLineForm{.kind = CloneLineForm::Kind::kSetting,
                                         .body = AfterKeyword(std::string(text), 4)};
                }
                for (const char* known : {":Program", ":Version", ":Created", ":COMPARE", ":SKIP",
                                          ":MARK", ":BEGIN", ":END"}) {
                    // Header and script keywords give a default CloneLineForm, which sets nothing;
                    // only an exact match counts.
                    if (keyword == known) {
                        return CloneLineForm{};
                    }
                }
                // ":set", ":SETx=1", " :SET": meant as a setting.
                return CloneLineForm{.kind = CloneLineForm::Kind::kMeant, .body = {}};
            },
        // The header is read: whether the file is this program's.
        .reads_other_lines = true,
    });
    return reader;
}

std::string UnreadableLine(const qx::platform::TextLine& line) {
    const CloneLine read = QcfLineReader().Read(line);
    if (read.kind != CloneLine::Kind::kUnreadable) {
        return {};
    }
    // Without a note the line's text is shown as it stands; with one, its control characters
    // become '?' and the note follows in parentheses.
    const std::string head = "Skipped Clone File Line " + std::to_string(line.number) + ": ";
    return read.note.empty() ? head + line.text
                             : head + SafeValue(line.text) + " (" + read.note + ")";
}

std::string Keyword(const std::string& line) {
    // With no blank, find gives npos and substr keeps the whole line.
    return line.substr(0, line.find(' '));
}

std::string AfterKeyword(const std::string& line, std::size_t keyword_length) {
    // For ":SET A=1" with length 4, the size 8 exceeds 4 and substr(5) gives "A=1"; a line no
    // longer than the keyword, such as ":SET" alone, gives "".
    return line.size() > keyword_length ? line.substr(keyword_length + 1) : std::string();
}

std::optional<std::string> ComparedSetting(const std::string& line) {
    const std::string keyword = Keyword(line);
    if (keyword != ":SET" && keyword != ":COMPARE") {
        return std::nullopt;
    }
    // The cut uses the matched keyword's own length: 4 for ":SET", 8 for ":COMPARE".
    return AfterKeyword(line, keyword.size());
}

std::string WithoutInstance(const std::string& title) {
    // " [" three characters "]": the number right-aligned in blanks.
    constexpr std::size_t kSuffix = 6;
    // For "Speed [  5]" (size 11), the last six characters " [  5]" start with " [" and end with
    // ']', the three before ']' are "  5", and "Speed" is returned. A title of six characters or
    // fewer has nothing left before a suffix.
    if (title.size() <= kSuffix || title.compare(title.size() - kSuffix, 2, " [") != 0 ||
        title.back() != ']') {
        return {};
    }
    const std::string number = title.substr(title.size() - 4, 3);
    const std::size_t digit = number.find_first_not_of(' ');
    // Blanks are allowed only before the digits: an all-blank number, or any non-digit after the
    // first non-blank, means there is no suffix.
    if (digit == std::string::npos ||
        number.find_first_not_of("0123456789", digit) != std::string::npos) {
        return {};
    }
    return title.substr(0, title.size() - kSuffix);
}

std::string NearTitle(const std::string& name, const std::vector<std::string>& titles) {
    // Folding drops every blank and lowers ASCII letters, so "Max Speed" and "maxspeed" fold
    // alike; the first matching title, in the order of `titles`, wins.
    const auto folded = [](const std::string& text) {
        std::string out;
        for (const char c : text) {
            if (c != ' ') {
                out += qx::platform::ToLowerAscii(c);
            }
        }
        return out;
    };
    const std::string wanted = folded(name);
    for (const std::string& title : titles) {
        if (folded(title) == wanted) {
            return title;
        }
    }
    return {};
}

bool IsNoDataMark(const std::string& value) {
    return value == "N/D" || value == "Invalid" || value == "Err";
}

bool IsNoDataMarkIgnoringCase(const std::string& value) {
    return EqualIgnoringCase(value, "N/D") || EqualIgnoringCase(value, "Invalid") ||
           EqualIgnoringCase(value, "Err");
}

std::string VersionUpToDash(const std::string& version) {
    return version.substr(0, version.find('-'));
}

std::string SafeValue(const std::string& value) {
    std::string out = value;
    for (char& c : out) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20) {
            c = '?';
        }
    }
    return out;
}

std::string ShownPath(const std::string& path) {
    return qx::platform::Utf8ToCp1252(path);
}

}  // namespace clone_text

}  // namespace qx::toolkit
