// The program log: one text control per process that collects the progress
// and error lines of the lists, the clone engine and the dialogs. The main
// window registers it once; without a registered log nothing is shown.
//
// It holds at most kLogCapacity characters (a line end counts as one):
// when a new line would pass that, the oldest lines go, so the newest
// lines (a compare's verdict) are always there.
//
// AppendLogLine may be called from any thread: off the window thread the
// line is posted to it. The other functions belong to the window thread.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class QPlainTextEdit;
namespace qx::platform {
class FileChooser;
}

namespace qx::toolkit {

inline constexpr std::size_t kLogCapacity = 100000;

// Registers `control` as the program log (null: no log), holding at most
// `capacity` characters.
void SetLogLimit(QPlainTextEdit* control, std::size_t capacity = kLogCapacity);
QPlainTextEdit* ProgramLogControl();

// Appends `text` and a line end. Line ends inside the text ("\n", "\r\n")
// start new lines.
void AppendLogLine(const std::string& text);
void ClearLog();

// The log's lines, the empty ones included (the line after the last line
// end is not counted).
std::vector<std::string> LogLines();

// Writes every non-empty line of the log, each followed by CR LF; false
// (and a log line) when the file cannot be written.
bool SaveLogFile(const std::string& path);
// "Save LogBox": asks for the file, then saves; nothing without a log.
void SaveLogBox(qx::platform::FileChooser& files);

}  // namespace qx::toolkit
