/*
 * Runs a window script one line at a time on the Qt event loop. Start arms a zero-delay
 * single-shot timer whose timeout calls Next; Next passes each unskipped line to Run, which splits
 * off the verb, parses a millisecond bound where the verb takes one and calls that verb's entry. A
 * verb returning false means either "not ready yet", so Next polls the line again after kPollMs,
 * or the runner has failed, after which no line runs. The ScriptHost supplies the windows, log,
 * value rows and close, and a failure is latched once per runner and once for the whole process's
 * exit status.
 */
#include "platform/ui/window_script.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/text.h"
#include "platform/text_lines.h"
#include "platform/ui/dialog_units.h"
#include "platform/ui/qt_text.h"

namespace qx::platform {

namespace {

// Delay between tries of a line that is not ready yet; a bound is checked only at these tries.
constexpr int kPollMs = 20;
// Only space and tab separate words; other whitespace belongs to the word.
constexpr std::string_view kBlanks = " \t";

// One key as a person presses it.
struct Key {
    // A printable ASCII key's code is its uppercase letter, otherwise Qt::Key_unknown; the text is
    // what the event delivers.
    int code;
    QString text;
};

// The keys of `type`'s text: \n, \t, \e and \\ stand for Enter, Tab,
// Escape and a backslash; any other backslash is one of its own.
std::vector<Key> KeysOf(const std::string& text) {
    std::vector<Key> keys;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash as the last character has nothing to escape and is typed as itself.
        if (text[i] == '\\' && i + 1 < text.size()) {
            // Worked example: the text ab\\c\x\n gives a, b, backslash, c, backslash, x and Enter.
            switch (text[++i]) {
                case 'n':
                    keys.push_back({Qt::Key_Return, QStringLiteral("\r")});
                    continue;
                case 't':
                    keys.push_back({Qt::Key_Tab, QStringLiteral("\t")});
                    continue;
                case 'e':
                    keys.push_back({Qt::Key_Escape, QString(QChar(0x1B))});
                    continue;
                case '\\':
                    break;
                default:
                    // Steps back so the backslash itself is typed; the next pass types the
                    // character after it.
                    --i;  // a backslash of its own
                    break;
            }
        }
        const QString character = ToQString(std::string_view(&text[i], 1));
        // An empty conversion leaves a null QChar, which falls outside 0x20..0x7E and so gets
        // Key_unknown.
        const QChar upper = character.isEmpty() ? QChar() : character[0].toUpper();
        // Qt's key codes for printable ASCII equal the uppercase character, so 'a' gives 0x41,
        // Qt::Key_A.
        const int code = upper.unicode() >= 0x20 && upper.unicode() < 0x7F ? int{upper.unicode()}
                                                                           : int{Qt::Key_unknown};
        keys.push_back({code, character});
    }
    return keys;
}

// The enabled, shown button `id` of `window`, or null.
QAbstractButton* ButtonToPress(const QWidget* window, int id) {
    auto* button = window != nullptr ? FindControlAs<QAbstractButton>(window, id) : nullptr;
    // A disabled or hidden button counts as absent, so pressing it fails like an unknown id.
    return button != nullptr && button->isEnabled() && button->isVisible() ? button : nullptr;
}

// "TITLE=TEXT": the title, up to the first '=', and the text after it;
// nullopt without one.
std::optional<std::pair<std::string, std::string>> TitleAndText(const std::string& rest) {
    // Splits at the first '=', so "Fan mode=A=B" gives "Fan mode" and "A=B".
    const std::size_t eq = rest.find('=');
    if (eq == std::string::npos) {
        return std::nullopt;
    }
    return std::pair{rest.substr(0, eq), rest.substr(eq + 1)};
}

}  // namespace

}  // namespace qx::platform

namespace qx::platform {

// True when any log line contains `text` as a substring; without a log it stays false, so wait-log
// runs out its bound.
bool ScriptHost::LogHolds(const std::string& text) {
    const std::optional<std::vector<std::string>> lines = Log();
    if (!lines) {
        return false;
    }
    for (const std::string& line : *lines) {
        if (line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Prefers the active modal window, then the active window, then the host's main window, which may
// itself be null.
QWidget* ScriptHost::Current() {
    if (QWidget* modal = QApplication::activeModalWidget()) {
        return modal;
    }
    if (QWidget* active = QApplication::activeWindow()) {
        return active;
    }
    return MainWindow();
}

QWidget* ScriptHost::Typing() {
    QWidget* window = Current();
    if (window == nullptr) {
        return nullptr;
    }
    // Keys go to the focused control, or to the window when nothing in it has focus.
    return window->focusWidget() != nullptr ? window->focusWidget() : window;
}

// By default the host has no value rows, so wait-value waits on "no row".
std::optional<std::string> ScriptHost::ValueOf(const std::string&) {
    return std::nullopt;
}

// A non-empty result is the refusal reason; an empty string means the value was taken.
std::string ScriptHost::SetValue(const std::string& title, const std::string&) {
    return "no value row " + title;
}

namespace {

// Whether a window script of this process has failed, for its exit status.
std::atomic<bool> anyFailed{false};

// " (a box says: \"TEXT\")" for each message box on screen, the reason a
// script that could not go on is often shown there.
std::string BoxesShown() {
    // The text of every visible message box is appended to a failure reason.
    std::string shown;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        const auto* box = qobject_cast<QMessageBox*>(widget);
        if (box != nullptr && box->isVisible()) {
            shown += " (a box says: \"" + FromQString(box->text()) + "\")";
        }
    }
    return shown;
}

// QX_UI_SCRIPT_SLACK=N stretches every bound N times: a sanitizer build runs
// the same script several times slower, and a bound is a time-out, not a
// pace ("wait MS" itself is not stretched).
long BoundSlack() {
    // Read once per process; an unset, unparsable (atol gives 0) or out-of-range value leaves the
    // slack at 1.
    static const long slack = [] {
        const char* text = std::getenv("QX_UI_SCRIPT_SLACK");
        const long value = text != nullptr ? std::atol(text) : 1;
        return value >= 1 && value <= 100 ? value : 1;
    }();
    return slack;
}
}  // namespace

// Fails only once the time waited strictly exceeds the stretched bound, so "wait-log 30" gives up
// at the try near 40 ms and reports "after 30 ms"; a bound of 0 still gets a second try.
bool ScriptStep::Until(bool ready, const std::string& what) const {
    if (ready) {
        return true;
    }
    // With slack 4, a bound of 30 ms becomes 120 ms, and the failure text names 120.
    const long limit = limitMs * BoundSlack();
    if (waitedMs > limit) {
        runner.Fail(what + " after " + std::to_string(limit) + " ms");
    }
    return false;
}

// Returns false so that a verb can end with `return step.Fail(...)` or `ok || step.Fail(...)`.
bool ScriptStep::Fail(const std::string& why) const {
    runner.Fail(why);
    return false;
}

// Registered in the constructor before any host verbs, so a host giving one of these keywords
// makes Add throw.
const ScriptRunner::Verb<ScriptRunner> ScriptRunner::kCommon[] = {
    {"wait", Bound::kFirst, &ScriptRunner::Wait},
    {"wait-log", Bound::kFirst, &ScriptRunner::WaitLog},
    {"wait-file", Bound::kFirst, &ScriptRunner::WaitFile},
    {"dump-log", Bound::kNone, &ScriptRunner::DumpLog},
    {"grab", Bound::kNone, &ScriptRunner::Grab},
    {"box", Bound::kFirst, &ScriptRunner::Box},
    {"press", Bound::kNone, &ScriptRunner::Press},
    {"type", Bound::kNone, &ScriptRunner::Type},
    {"wait-title", Bound::kFirst, &ScriptRunner::WaitTitle},
    {"wait-title-end", Bound::kFirst, &ScriptRunner::WaitTitleEnd},
    {"set", Bound::kNone, &ScriptRunner::Set},
    {"wait-value", Bound::kFirst, &ScriptRunner::WaitValue},
    {"fail", Bound::kNone, &ScriptRunner::FailVerb},
    {"done", Bound::kNone, &ScriptRunner::Done},
};

std::optional<std::vector<std::string>> ScriptRunner::LinesFrom(const char* variable) {
    const char* path = std::getenv(variable);
    // An unset or empty variable means there is no script, unlike a script that cannot be read.
    if (path == nullptr || *path == '\0') {
        return std::nullopt;
    }
    // Through the one line reader, so that a script saved as UTF-8 types
    // the characters it shows, not their bytes one by one.
    const TextFile file = ReadTextFile(path);
    if (!file.read()) {
        // Errors become a single "fail" line, so the script reports them through the normal
        // failure path once it runs.
        return std::vector<std::string>{std::string("fail cannot read ") + path};
    }
    std::vector<std::string> lines;
    for (const TextLine& line : file.lines) {
        // A line that lost characters in decoding replaces the whole script, so none of its lines
        // run.
        if (line.lost != 0) {
            return std::vector<std::string>{"fail the script's " + line.LostNote()};
        }
        lines.push_back(line.text);
    }
    return lines;
}

// Example: "  \tverb\t \trest" gives ("verb", "rest"); the rest keeps its trailing blanks, and an
// all-blank text gives two empty strings.
std::pair<std::string, std::string> ScriptRunner::SplitWord(std::string_view text) {
    const std::size_t start = text.find_first_not_of(kBlanks);
    if (start == std::string_view::npos) {
        return {};
    }
    text.remove_prefix(start);
    const std::size_t end = text.find_first_of(kBlanks);
    if (end == std::string_view::npos) {
        return {std::string(text), {}};
    }
    const std::size_t rest = text.find_first_not_of(kBlanks, end);
    return {std::string(text.substr(0, end)),
            rest == std::string_view::npos ? std::string() : std::string(text.substr(rest))};
}

bool ScriptRunner::WriteLines(const std::string& path, const std::vector<std::string>& lines) {
    // Binary mode keeps '\n' as is; an empty vector writes an empty file.
    std::ofstream out(path, std::ios::binary);
    for (const std::string& line : lines) {
        out << line << '\n';
    }
    // A failed open or write leaves the stream failed, so flush's result reports it.
    return static_cast<bool>(out.flush());
}

ScriptRunner::ScriptRunner(QObject* parent, std::vector<std::string> lines, ScriptHost& host)
    : QObject(parent), lines_(std::move(lines)), host_(host) {
    // Common verbs first, so a host's verb can neither replace nor duplicate them.
    Add(*this, kCommon);
    // One shot per scheduling: Next re-arms the timer only when a line must be tried again.
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { Next(); });
}

void ScriptRunner::Add(std::string keyword, Bound bound,
                       std::function<bool(const ScriptStep&)> run) {
    // Keywords match exactly and case-sensitively, so "Run" is not "run".
    for (const Entry& entry : verbs_) {
        if (entry.keyword == keyword) {
            throw std::logic_error("window script verb \"" + keyword + "\" given twice");
        }
    }
    verbs_.push_back({std::move(keyword), bound, std::move(run)});
}

void ScriptRunner::Start() {
    // The first line runs from the event loop, never inside Start itself.
    timer_.start(0);
}

void ScriptRunner::Fail(const std::string& why) {
    // Only the first failure reaches the host; later calls are ignored, which is why fail-twice
    // reports once.
    if (!failed_) {
        failed_ = true;
        anyFailed = true;
        host_.Failed(why + BoxesShown());
    }
}

int ScriptRunner::ExitStatus(int status) {
    // A failure of any runner in the process turns every exit status into 1, even a status of 0.
    return anyFailed ? 1 : status;
}

void ScriptRunner::Complain(const char* program, const std::string& why) {
    std::fprintf(stderr, "%s: window script: %s\n", program, why.c_str());
    std::fflush(stderr);
}

bool ScriptRunner::Skipped(const std::string& line) {
    const std::size_t first = line.find_first_not_of(kBlanks);
    // Blank lines and lines whose first non-blank character is '#' are skipped.
    return first == std::string::npos || line[first] == '#';
}

void ScriptRunner::Next() {
    while (!failed_ && next_ < lines_.size()) {
        const std::string& line = lines_[next_];
        if (Skipped(line)) {
            ++next_;
            continue;
        }
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // -1 marks a line not yet tried; waited time counts from its first try across all polls.
        if (waitingSince_ < 0) {
            waitingSince_ = now;
        }
        if (!Run(line, now - waitingSince_)) {
            // After a failure the timer is not re-armed, so the script stops at that line.
            if (!failed_) {
                timer_.start(kPollMs);
            }
            return;
        }
        waitingSince_ = -1;
        ++next_;
        // Set by ContinueLater: the next line waits behind the queued action, so a modal loop
        // opened by that action runs the rest of the script.
        if (continueLater_) {
            continueLater_ = false;
            QMetaObject::invokeMethod(
                this, [this] { Next(); }, Qt::QueuedConnection);
            return;
        }
    }
}

bool ScriptRunner::Run(const std::string& line, qint64 waitedMs) {
    // The verb is matched exactly, so "Run a" is unknown.
    auto [verb, rest] = SplitWord(line);
    ScriptStep step{.line = line,
                    .verb = std::move(verb),
                    .limitMs = 0,
                    .rest = {},
                    .waitedMs = waitedMs,
                    .runner = *this};
    for (const Entry& entry : verbs_) {
        if (entry.keyword != step.verb) {
            continue;
        }
        if (entry.bound == Bound::kFirst) {
            auto [bound, after] = SplitWord(rest);
            // Only plain digits count, so a missing bound, "-5" and "5s" are all rejected;
            // "wait-log 5000 two words" gives 5000 and "two words".
            if (bound.empty() || bound.find_first_not_of("0123456789") != std::string::npos) {
                return step.Fail("no bound in milliseconds: " + line);
            }
            step.limitMs = std::atol(bound.c_str());
            rest = std::move(after);
        }
        step.rest = std::move(rest);
        return entry.run(step);
    }
    return step.Fail("unknown command: " + line);
}

bool ScriptRunner::Wait(const ScriptStep& step) {
    // The plain bound is reached before its stretched limit, so wait holds once MS have passed and
    // does not fail.
    return step.Until(step.waitedMs >= step.limitMs, "waited");
}

bool ScriptRunner::WaitLog(const ScriptStep& step) {
    return step.Until(host_.LogHolds(step.rest), "no \"" + step.rest + "\" in the log");
}

bool ScriptRunner::WaitFile(const ScriptStep& step) {
    return step.Until(std::filesystem::exists(step.rest), "no file " + step.rest);
}

bool ScriptRunner::DumpLog(const ScriptStep& step) {
    const std::optional<std::vector<std::string>> lines = host_.Log();
    if (!lines) {
        return step.Fail("no log to write");
    }
    return WriteLines(step.rest, *lines) || step.Fail("cannot write " + step.rest);
}

bool ScriptRunner::Grab(const ScriptStep& step) {
    QWidget* shown = host_.Shown();
    // A host with no shown window fails the same way as a failed save.
    return (shown != nullptr && shown->grab().save(PathToQString(step.rest), "PNG")) ||
           step.Fail("cannot write " + step.rest);
}

bool ScriptRunner::Box(const ScriptStep& step) {
    QMessageBox* found = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box != nullptr && box->isVisible() &&
            FromQString(box->text()).find(step.rest) != std::string::npos) {
            found = box;
        }
    }
    if (!step.Until(found != nullptr, "no box with \"" + step.rest + "\"")) {
        return false;
    }
    QAbstractButton* button = found->defaultButton();
    // Falls back to the box's first button; a box with no buttons is rejected instead.
    if (button == nullptr && !found->buttons().isEmpty()) {
        button = found->buttons().front();
    }
    // Pressed from the event loop: the next lines run once the box's own
    // loop has ended.
    ContinueLater();
    QMetaObject::invokeMethod(
        this,
        [box = QPointer<QMessageBox>(found), button = QPointer<QAbstractButton>(button)] {
            if (button) {
                button->click();
            } else if (box) {
                box->reject();
            }
        },
        Qt::QueuedConnection);
    return true;
}

bool ScriptRunner::Press(const ScriptStep& step) {
    // A non-numeric id becomes 0 and is looked up like any other id.
    const int id = std::atoi(step.rest.c_str());
    // The current window is searched first, then the main window.
    QAbstractButton* button = ButtonToPress(host_.Current(), id);
    if (button == nullptr) {
        button = ButtonToPress(host_.MainWindow(), id);
    }
    if (button == nullptr) {
        return step.Fail("no button " + step.rest + " to press");
    }
    // Clicked from the event loop: a modal window it opens runs the next
    // lines from its own loop.
    ContinueLater();
    QMetaObject::invokeMethod(
        this,
        [button = QPointer<QAbstractButton>(button)] {
            if (button) {
                button->click();
            }
        },
        Qt::QueuedConnection);
    return true;
}

bool ScriptRunner::Type(const ScriptStep& step) {
    QWidget* target = host_.Typing();
    if (target == nullptr) {
        return step.Fail("no window to type in");
    }
    for (const Key& key : KeysOf(step.rest)) {
        QKeyEvent press(QEvent::KeyPress, key.code, Qt::NoModifier, key.text);
        QKeyEvent release(QEvent::KeyRelease, key.code, Qt::NoModifier, key.text);
        // sendEvent delivers synchronously, so all keys have arrived before the line completes.
        QCoreApplication::sendEvent(target, &press);
        QCoreApplication::sendEvent(target, &release);
    }
    return true;
}

bool ScriptRunner::WaitTitle(const ScriptStep& step) {
    // Only the main window's title is checked; with no window the title is empty.
    const QWidget* window = host_.MainWindow();
    const std::string title = window != nullptr ? FromQString(window->windowTitle()) : "";
    return step.Until(title.find(step.rest) != std::string::npos,
                      "no \"" + step.rest + "\" in the title \"" + title + "\"");
}

bool ScriptRunner::WaitTitleEnd(const ScriptStep& step) {
    const QWidget* window = host_.MainWindow();
    const std::string title = window != nullptr ? FromQString(window->windowTitle()) : "";
    return step.Until(title.ends_with(step.rest),
                      "the title \"" + title + "\" does not end with \"" + step.rest + "\"");
}

bool ScriptRunner::Set(const ScriptStep& step) {
    const auto pair = TitleAndText(step.rest);
    if (!pair) {
        return step.Fail("cannot set " + step.rest + ": no TITLE=TEXT");
    }
    const std::string refused = host_.SetValue(pair->first, pair->second);
    return refused.empty() || step.Fail("cannot set " + step.rest + ": " + refused);
}

bool ScriptRunner::WaitValue(const ScriptStep& step) {
    const auto pair = TitleAndText(step.rest);
    if (!pair) {
        return step.Fail("no TITLE=TEXT: " + step.rest);
    }
    const std::optional<std::string> shown = host_.ValueOf(pair->first);
    // A missing row never equals the wanted text, so it waits and then reports "no row".
    return step.Until(shown == pair->second, shown ? pair->first + " shows \"" + *shown +
                                                         "\", not \"" + pair->second + "\""
                                                   : "no row " + pair->first);
}

bool ScriptRunner::FailVerb(const ScriptStep& step) {
    return step.Fail(step.rest);
}

bool ScriptRunner::Done(const ScriptStep&) {
    // Returns true, so lines after done still run.
    host_.Close();
    return true;
}

}  // namespace qx::platform
