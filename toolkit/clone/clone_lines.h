// The one reader of the programs' clone files. Their setting lines are
// written differently (":SET Title=value", ":PX300SET [name] TO <value>",
// "PREFIXSET [title] TO <value>"); the rules around them are the same:
// - the file is read as every outside text is (platform/text_lines.h), and
//   UTF-16 with its mark too; a file in the program's own form is
//   Windows-1252, known by the encoding line every program writes or,
//   without it, by the header its program's save starts with where read
//   as UTF-8 it would hold a character no such file can;
// - blank lines and lines whose first non-blank character is '#' (a line
//   the technician commented out) set nothing, whatever they hold;
// - a line holding a character the program cannot hold, or written as a
//   setting line and yet none (a keyword mistyped), is unreadable: named
//   with its line number, it fails the verdict;
// - each program gives only its grammar: which lines are setting lines and
//   where their setting begins.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/text_lines.h"

namespace qx::toolkit {

// What a program's grammar makes of one line (neither blank nor a comment).
struct CloneLineForm {
    enum class Kind {
        kSetting,  // a setting line; `body` is the setting as the line gives it
        kOther,    // a line of the format that sets nothing (a header, a script line)
        kMeant,    // written as a setting line, and none of the grammar's
    };
    Kind kind = Kind::kOther;
    std::string body;
};

struct CloneGrammar {
    std::function<CloneLineForm(std::string_view line)> form;
    // Whether the program reads the lines that set nothing too (its
    // header): a character it cannot hold is named there as well. Otherwise
    // such lines are passed over whatever they hold.
    bool reads_other_lines = false;
};

struct CloneLine {
    enum class Kind { kBlank, kComment, kSetting, kOther, kUnreadable };
    Kind kind = Kind::kBlank;
    std::string body;  // kSetting: the setting as the grammar gives it
    // kUnreadable: why, for a character the program cannot hold ("line 3
    // holds the character U+4E2D, ..."); empty for a line written as a
    // setting line that is none.
    std::string note;
};

class CloneLineReader {
  public:
    explicit CloneLineReader(CloneGrammar grammar) : grammar_(std::move(grammar)) {}

    CloneLine Read(const qx::platform::TextLine& line) const;

  private:
    CloneGrammar grammar_;
};

// A clone file's bytes as lines. `own_header` is how its program's own
// save starts the file (empty: it writes no header): such a file without
// the encoding line is still read as the Windows-1252 it was written in
// where its bytes happen to be valid UTF-8 that would give a character
// Windows-1252 cannot hold ("A\xE9\xB0\xB5" is no U+9C35).
qx::platform::TextFile ReadCloneText(std::string_view bytes, std::string_view own_header = {});
// The same for a file of at most `max_bytes` bytes.
qx::platform::TextFile ReadCloneFile(const std::string& path, std::uintmax_t max_bytes,
                                     std::string_view own_header = {});

}  // namespace qx::toolkit
