// The quick-script file as the hub's Quick Script editor shows and saves it.
// It is read as every script is (platform/text_lines.h: LF, CR LF or a CR
// alone end a line, a UTF-8 mark is skipped, UTF-8 becomes Windows-1252,
// UTF-16 is refused), with its tabs and long lines kept, and saved with the
// line ends and the encoding it had, so that what the editor shows is what
// the script runs and a save changes only what was edited.
#pragma once

#include <string>

#include "platform/replace_file.h"

namespace qx::hub {

class QuickScriptFile {
  public:
    explicit QuickScriptFile(std::string path) : path_(std::move(path)) {}

    const std::string& path() const { return path_; }

    // The file's text with "\n" line ends; empty when there is no such file
    // yet (a new quick script) or when it is refused. Notes whether the file
    // used "\r\n" (also taken for a file without line feeds) or bare line
    // feeds, and whether it was UTF-8.
    std::string Load();
    // What the editor says once loaded, empty when the file read cleanly
    // or is new: why it was not read, or the first line holding a character
    // the hub cannot hold (it shows, and is saved, as "?").
    const std::string& note() const { return note_; }
    // Replaces the file with `text`, its line ends and encoding as Load
    // found them. A failed save leaves the file as it was; so does any save
    // over a file Load refused, whose text never reached the editor.
    qx::platform::FileWrite Save(const std::string& text) const;
    // The editor's box after a failed save: where and why.
    std::string SaveFailedText(const qx::platform::FileWrite& failure) const;

  private:
    std::string path_;
    bool crlf_ = true;
    bool utf8_ = false;
    bool mark_ = false;
    std::string refusal_;  // why Load did not read a file that is there
    std::string note_;
};

}  // namespace qx::hub
