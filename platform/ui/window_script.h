// The stepping of a window script, the file of window actions through which
// end-to-end tests drive a program without a person. Every program reads
// and runs its script the same way:
// - the file is the one its environment variable names (QX_UI_SCRIPT,
//   QX_CALDRIN_SCRIPT, ...); without the variable there is no script, and a
//   file that cannot be read fails at once;
// - one command a line, run in order on the window thread; lines that are
//   blank or whose first non-blank character is '#' are skipped;
// - a command that waits for a condition is tried again every 20 ms until
//   it holds or its bound (MS, in milliseconds) runs out, which fails;
// - the first failure stops the script: the program writes
//   "<Program>: window script: <why>" to standard error and ends as its
//   own close does, leaving the hub in order.
// A program supplies the commands; its window_script.h lists them.
#pragma once

#include <QObject>
#include <QTimer>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qx::platform {

class ScriptRunner : public QObject {
  public:
    // One command: true when done, false while it waits. `waitedMs` is how
    // long it has waited so far.
    using Command = std::function<bool(const std::string& line, qint64 waitedMs)>;
    // Called once, for the first failure; the script then stops.
    using Failure = std::function<void(const std::string& why)>;

    // The lines of the file named by `variable`; nullopt when it is not
    // set. An unreadable file gives one line that fails.
    static std::optional<std::vector<std::string>> LinesFrom(const char* variable);

    ScriptRunner(QObject* parent, std::vector<std::string> lines, Command run, Failure fail);
    void Start();
    // Ends the script with a failure (from inside a command).
    void Fail(const std::string& why);
    // The failure's line on standard error, "<program>: window script: <why>".
    static void Complain(const char* program, const std::string& why);
    // Whether a line is skipped: blank, or a comment.
    static bool Skipped(const std::string& line);
    // From inside a command that posted an action to the event loop: the
    // next line runs after that action has started, so that a modal window
    // it opens runs the following lines from its own event loop.
    void ContinueLater() { continueLater_ = true; }
    bool failed() const { return failed_; }
    // Every line has run, or one failed.
    bool done() const { return failed_ || next_ >= lines_.size(); }

  private:
    void Next();

    std::vector<std::string> lines_;
    Command run_;
    Failure fail_;
    std::size_t next_ = 0;
    qint64 waitingSince_ = -1;
    bool failed_ = false;
    bool continueLater_ = false;
    QTimer timer_;
};

}  // namespace qx::platform
