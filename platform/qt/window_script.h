// The stepping of a window script, the file of window actions through which
// end-to-end tests drive a program without a person: its lines read from
// the file an environment variable names, run one by one on the window
// thread; a command that waits for a condition is tried again every 20 ms
// until it holds or its bound runs out. A program supplies the commands.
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
