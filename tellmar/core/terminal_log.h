// The terminal's log file: typed lines and the node's text, appended to the
// file the user names. The file is opened for appending and never
// truncated; other programs may read and write it at the same time, and
// every write goes straight to the file.
#pragma once

#include <string>
#include <string_view>

namespace qx::tellmar {

class TerminalLog {
  public:
    TerminalLog() = default;
    ~TerminalLog() { Close(); }
    TerminalLog(const TerminalLog&) = delete;
    TerminalLog& operator=(const TerminalLog&) = delete;

    // Opens `path` for appending (made when missing). An open log stays
    // open and the call answers true. False when the file cannot be opened,
    // an empty path included.
    bool Open(const std::string& path);
    void Close();
    bool IsLogging() const { return fd_ >= 0; }

    // The text and a line feed.
    void LogLine(std::string_view line);
    // The text as it is, with no line end.
    void LogText(std::string_view text);

  private:
    void Write(std::string_view bytes);

    int fd_ = -1;
};

}  // namespace qx::tellmar
