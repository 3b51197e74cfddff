// The window script, the file of window actions through which end-to-end
// tests drive a program without a person. Every program reads, splits and
// runs its script the same way:
// - the file is the one its environment variable names (QX_UI_SCRIPT,
//   QX_CALDRIN_SCRIPT, ...); without the variable there is no script, and a
//   file that cannot be read fails at once;
// - one command a line, run in order on the window thread; lines that are
//   blank or whose first non-blank character is '#' are skipped;
// - a line is its verb, then the rest after the blanks that follow it; a
//   verb that waits takes its bound MS, in milliseconds, as its first word:
//   "VERB MS REST". It is tried again every 20 ms until its condition holds
//   or the bound runs out, which fails;
// - the first failure stops the script: the program writes
//   "<Program>: window script: <why>" to standard error (naming a message
//   box left open, whose text is often the why) and ends as its own close
//   does, leaving the hub in order, with exit status 1 (ExitStatus).
//
// The verbs every program has (its window_script.h lists its own):
//   wait MS            wait
//   wait-log MS TEXT   wait until a line of the program's log holds TEXT
//   wait-file MS PATH  wait until the file PATH exists (the test's cue)
//   dump-log PATH      write the program's log, one line each
//   grab PATH          save the program's window on top as a PNG image
//   box MS TEXT        wait for a message box whose text holds TEXT and
//                      press its default button
//   press ID           click the enabled, shown button ID of the current
//                      window, or else of the main window; the next line
//                      runs once the click has started, so that it can
//                      answer a modal window the click opens
//   type TEXT          type TEXT into the control with the focus in the
//                      current window; \n is Enter, \t Tab, \e Escape,
//                      \\ a backslash
//   wait-title MS TEXT      wait until the main window's title holds TEXT
//   wait-title-end MS TEXT  wait until the main window's title ends with
//                      TEXT (the title back to its plain form, a note gone)
//   set TITLE=TEXT     change the value row TITLE to TEXT as a person does
//                      in its edit dialog: the dialog's own check and write,
//                      so that a text the dialog refuses fails the script
//                      with the program's reason
//   wait-value MS TITLE=TEXT  wait until the value row TITLE shows TEXT
//                      (TITLE ends at the first '='; TEXT may hold one)
//   fail WHY           fail with WHY
//   done               end the program as its own close does
//
// The current window is the modal window on top, else the active window,
// else the main window, unless the program names its own.
#pragma once

#include <QObject>
#include <QTimer>

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

class QWidget;

namespace qx::platform {

class ScriptRunner;

// What a program gives the common verbs.
class ScriptHost {
  public:
    // The window `grab` saves.
    virtual QWidget* Shown() = 0;
    // The log `dump-log` writes and `wait-log` reads; nullopt while the
    // program has none.
    virtual std::optional<std::vector<std::string>> Log() = 0;
    // Whether the log holds `text`, for `wait-log`: by default, whether a
    // line of Log() does.
    virtual bool LogHolds(const std::string& text);
    // What `done` does: the program's own close.
    virtual void Close() = 0;
    // The main window, whose title `wait-title` reads; by default Shown().
    virtual QWidget* MainWindow() { return Shown(); }
    // The window `press` and `type` act in (see above).
    virtual QWidget* Current();
    // The control `type` types into: by default the current window's focus
    // control, or the window itself.
    virtual QWidget* Typing();
    // What the value row TITLE shows, for `wait-value`; nullopt when the
    // program has no such row (by default it has none).
    virtual std::optional<std::string> ValueOf(const std::string& title);
    // Changes the value row TITLE to TEXT as its edit dialog's OK does, for
    // `set`: empty when taken; otherwise why not (no such row, or the
    // program's refusal, said as the dialog says it).
    virtual std::string SetValue(const std::string& title, const std::string& text);
    // The script's first failure; the script has stopped.
    virtual void Failed(const std::string& why) = 0;

  protected:
    ~ScriptHost() = default;
};

// One line being run: its verb, its bound when the verb waits, and the rest.
struct ScriptStep {
    const std::string& line;
    std::string verb;
    long limitMs = 0;     // the bound of a verb that waits
    std::string rest;     // blanks before it skipped, those after it kept
    qint64 waitedMs = 0;  // how long this line has waited so far
    ScriptRunner& runner;

    // Whether `ready` holds; while not, once the bound has run out, a
    // failure "<what> after <MS> ms".
    bool Until(bool ready, const std::string& what) const;
    // Fails the script; false, so that a verb can return it.
    bool Fail(const std::string& why) const;
};

class ScriptRunner : public QObject {
  public:
    enum class Bound { kNone, kFirst };
    // One verb of the table: its keyword, whether it takes a bound, and
    // the member that runs it: true when done, false while it waits or
    // once it has failed.
    template <class Program>
    struct Verb {
        const char* keyword;
        Bound bound;
        bool (Program::*run)(const ScriptStep& step);
    };

    // The lines of the file named by `variable` (read as every outside
    // text file is: a UTF-8 file becomes Windows-1252); nullopt when it is
    // not set. An unreadable file, or a line with a character
    // Windows-1252 cannot hold, gives one line that fails.
    static std::optional<std::vector<std::string>> LinesFrom(const char* variable);
    // "WORD REST": the first word, ended by a blank or tab, and the rest
    // after the blanks that follow it. The one splitter of script lines.
    static std::pair<std::string, std::string> SplitWord(std::string_view text);
    // Writes `lines` to `path`, each ended by '\n'; false when it cannot.
    static bool WriteLines(const std::string& path, const std::vector<std::string>& lines);

    // A runner with the common verbs; `host` outlives it.
    ScriptRunner(QObject* parent, std::vector<std::string> lines, ScriptHost& host);
    // Adds a program's own verbs; a keyword already in the table is a
    // mistake of the program's and throws std::logic_error.
    template <class Program>
    void Add(Program& program, std::span<const Verb<std::type_identity_t<Program>>> verbs) {
        for (const Verb<Program>& verb : verbs) {
            Add(verb.keyword, verb.bound, [&program, run = verb.run](const ScriptStep& step) {
                return (program.*run)(step);
            });
        }
    }
    void Start();
    // Ends the script with a failure (from inside a command).
    void Fail(const std::string& why);
    // The failure's line on standard error, "<program>: window script: <why>".
    static void Complain(const char* program, const std::string& why);
    // A program's exit status: `status`, or 1 when a window script of the
    // process has failed (a test reads the status first).
    static int ExitStatus(int status);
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
    struct Entry {
        std::string keyword;
        Bound bound;
        std::function<bool(const ScriptStep&)> run;
    };
    static const Verb<ScriptRunner> kCommon[];

    void Add(std::string keyword, Bound bound, std::function<bool(const ScriptStep&)> run);
    void Next();
    // One line: false while it waits.
    bool Run(const std::string& line, qint64 waitedMs);

    bool Wait(const ScriptStep& step);
    bool WaitLog(const ScriptStep& step);
    bool WaitFile(const ScriptStep& step);
    bool DumpLog(const ScriptStep& step);
    bool Grab(const ScriptStep& step);
    bool Box(const ScriptStep& step);
    bool Press(const ScriptStep& step);
    bool Type(const ScriptStep& step);
    bool WaitTitle(const ScriptStep& step);
    bool WaitTitleEnd(const ScriptStep& step);
    bool Set(const ScriptStep& step);
    bool WaitValue(const ScriptStep& step);
    bool FailVerb(const ScriptStep& step);
    bool Done(const ScriptStep& step);

    std::vector<std::string> lines_;
    ScriptHost& host_;
    std::vector<Entry> verbs_;
    std::size_t next_ = 0;
    qint64 waitingSince_ = -1;
    bool failed_ = false;
    bool continueLater_ = false;
    QTimer timer_;
};

}  // namespace qx::platform
