// The line grammar of clone files, shared by the stage loader and the
// compare: keyword up to the first blank, name before the first "=", value
// after it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/text_lines.h"
#include "toolkit/clone/clone_lines.h"

namespace qx::toolkit {

namespace clone_text {

// A clone file's path: it holds ".qcf" in any letter case.
bool IsCloneFilePath(const std::string& path);

// The line grammar of the framework programs' clone files: ":SET" starts
// a setting line (its setting, "Title=value", follows the blank after it);
// the header's keywords and the hub's script keywords set nothing; any
// other line was meant as a setting.
const CloneLineReader& QcfLineReader();

// A line of a clone file that is meant as a setting and cannot be read,
// as it is named ("Skipped Clone File Line 3: ..."): a line no keyword of
// the format starts (":set", " :SET"), or one holding a character the
// program cannot hold. Empty for blank lines and every other line.
std::string UnreadableLine(const qx::platform::TextLine& line);

// The text up to the first blank (the whole line without one).
std::string Keyword(const std::string& line);

// The line without its keyword and the character after it; "" when shorter.
std::string AfterKeyword(const std::string& line, std::size_t keyword_length);

// What a compare judges of a line: the text after ":SET" or ":COMPARE";
// nothing for any other line.
std::optional<std::string> ComparedSetting(const std::string& line);

// A title without its instance suffix (" [  5]", as items write it); ""
// when it ends in none.
std::string WithoutInstance(const std::string& title);

// The marks of a value that is not available or in error.
// The one of `titles` that `name` differs from only in letter case or
// blanks (a hand edit meant for that setting); empty when none.
std::string NearTitle(const std::string& name, const std::vector<std::string>& titles);

bool IsNoDataMark(const std::string& value);              // exact, case-sensitive
bool IsNoDataMarkIgnoringCase(const std::string& value);  // any letter case

bool EqualIgnoringCase(const std::string& a, const std::string& b);

// A value as written into a file: a control character below 0x20 (a line
// break among them) would end its line early or start another, so each
// becomes '?'. Every other byte is kept, so a text reads back as it was.
std::string SafeValue(const std::string& value);

// A file path (the system's UTF-8 bytes) as the log's Windows-1252 text.
std::string ShownPath(const std::string& path);

// The build version up to its first "-" (the whole text without one).
std::string VersionUpToDash(const std::string& version);

}  // namespace clone_text

}  // namespace qx::toolkit
