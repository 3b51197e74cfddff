// The quick-script file as the hub's Quick Script editor shows and saves it:
// the file's bytes as they stand (tabs, long lines and Windows-1252 letters
// kept), with its line ends as "\n" in the editor and back as they were.
#pragma once

#include <string>

#include "platform/replace_file.h"

namespace qx::hub {

class QuickScriptFile {
  public:
    explicit QuickScriptFile(std::string path) : path_(std::move(path)) {}

    const std::string& path() const { return path_; }

    // The file's text with "\n" line ends; empty when it cannot be read (a
    // new quick script). Notes whether the file used "\r\n" (also taken for
    // a file without line ends) or bare line feeds.
    std::string Load();
    // Replaces the file with `text`, its line ends as Load found them. A
    // failed save leaves the file as it was.
    qx::platform::FileWrite Save(const std::string& text) const;
    // The editor's box after a failed save: where and why.
    std::string SaveFailedText(const qx::platform::FileWrite& failure) const;

  private:
    std::string path_;
    bool crlf_ = true;
};

}  // namespace qx::hub
