#include "platform/ui/window_script.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "platform/ui/dialog_units.h"
#include "tests/kit/env.h"
#include "tests/kit/files.h"
#include "tests/kit/scratch.h"
#include "tests/support/ui/qt_rig.h"

namespace qx::platform {
namespace {

// `text` with every '@' replaced by `dir`.
std::string At(std::string text, const std::string& dir) {
    for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
        text.replace(at, 1, dir);
        at += dir.size();
    }
    return text;
}

// A program over the runner: a small window, a log (or none), and a few
// verbs of its own that record what they see:
//   run X          records X
//   read PATH      records the file's text
//   image PATH     records "W x H" of the PNG image at PATH
//   log-later X    adds X to the log 50 ms later
//   until MS X     waits for nothing: fails "X after MS ms"
//   fail-twice X   fails with X, then again (one report is wanted)
//   ask X          opens a Yes/No box saying X (No its default button) and
//                  records the answer once it closes
//   title X        makes X the window's title
//   edit           records what its edit holds
// Its window has button 7 (recording "clicked"), button 8 disabled, and the
// edit with the focus (recording "return" on Enter); its one value row is
// "Fan mode", which takes any text but "bad". A failure closes the boxes
// left open, as a program's close does.
class Program final : private ScriptHost {
  public:
    Program(std::vector<std::string> lines, std::optional<std::vector<std::string>> log);

    void Run() {
        runner_.Start();
        ASSERT_TRUE(qx::rig::WaitFor([&] { return runner_.done(); }));
    }
    ScriptRunner& runner() { return runner_; }

    std::vector<std::string> ran;
    std::vector<std::string> failures;

  private:
    static const ScriptRunner::Verb<Program> kVerbs[];

    QWidget* Shown() override { return &shown_; }
    std::optional<std::vector<std::string>> Log() override { return log_; }
    void Close() override { ran.push_back("closed"); }
    void Failed(const std::string& why) override {
        failures.push_back(why);
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget);
                box != nullptr && box->isVisible()) {
                box->reject();
            }
        }
    }
    std::optional<std::string> ValueOf(const std::string& title) override {
        const auto row = values_.find(title);
        return row != values_.end() ? std::optional(row->second) : std::nullopt;
    }
    std::string SetValue(const std::string& title, const std::string& text) override {
        const auto row = values_.find(title);
        if (row == values_.end()) {
            return "no row " + title;
        }
        if (text == "bad") {
            return "\"bad\" is not a valid setting for " + title;
        }
        row->second = text;
        return {};
    }

    bool RunVerb(const ScriptStep& step) {
        ran.push_back(step.rest);
        return true;
    }
    bool Read(const ScriptStep& step) {
        ran.push_back(qx::kit::ReadFile(step.rest));
        return true;
    }
    bool Image(const ScriptStep& step) {
        const QImage image(QString::fromStdString(step.rest), "PNG");
        ran.push_back(std::to_string(image.width()) + " x " + std::to_string(image.height()));
        return true;
    }
    bool LogLater(const ScriptStep& step) {
        QTimer::singleShot(50, &parent_, [this, text = step.rest] {
            if (log_) {
                log_->push_back(text);
            }
        });
        return true;
    }
    bool Until(const ScriptStep& step) { return step.Until(false, step.rest); }
    bool Ask(const ScriptStep& step) {
        runner_.ContinueLater();
        QMetaObject::invokeMethod(
            &parent_,
            [this, text = step.rest] {
                QMessageBox box(QMessageBox::Question, QStringLiteral("Program"),
                                QString::fromStdString(text), QMessageBox::Yes | QMessageBox::No);
                box.setDefaultButton(QMessageBox::No);
                ran.push_back(box.exec() == QMessageBox::Yes ? "yes" : "no");
            },
            Qt::QueuedConnection);
        return true;
    }
    bool FailTwice(const ScriptStep& step) {
        step.Fail(step.rest);
        return step.Fail("again");
    }
    bool Title(const ScriptStep& step) {
        shown_.setWindowTitle(QString::fromStdString(step.rest));
        return true;
    }
    bool Edit(const ScriptStep&) {
        ran.push_back(edit_->text().toStdString());
        return true;
    }

    QObject parent_;
    QWidget shown_;
    QLineEdit* edit_;
    std::map<std::string, std::string> values_{{"Fan mode", "Low"}};
    std::optional<std::vector<std::string>> log_;
    ScriptRunner runner_;
};

const ScriptRunner::Verb<Program> Program::kVerbs[] = {
    {"run", ScriptRunner::Bound::kNone, &Program::RunVerb},
    {"read", ScriptRunner::Bound::kNone, &Program::Read},
    {"image", ScriptRunner::Bound::kNone, &Program::Image},
    {"log-later", ScriptRunner::Bound::kNone, &Program::LogLater},
    {"until", ScriptRunner::Bound::kFirst, &Program::Until},
    {"fail-twice", ScriptRunner::Bound::kNone, &Program::FailTwice},
    {"ask", ScriptRunner::Bound::kNone, &Program::Ask},
    {"title", ScriptRunner::Bound::kNone, &Program::Title},
    {"edit", ScriptRunner::Bound::kNone, &Program::Edit},
};

Program::Program(std::vector<std::string> lines, std::optional<std::vector<std::string>> log)
    : edit_(new QLineEdit(&shown_)),
      log_(std::move(log)),
      runner_(nullptr, std::move(lines), *this) {
    auto* button = new QPushButton(&shown_);
    SetControlId(button, 7);
    QObject::connect(button, &QPushButton::clicked, &parent_, [this] { ran.push_back("clicked"); });
    auto* disabled = new QPushButton(&shown_);
    SetControlId(disabled, 8);
    disabled->setEnabled(false);
    QObject::connect(edit_, &QLineEdit::returnPressed, &parent_,
                     [this] { ran.push_back("return"); });
    shown_.resize(40, 30);
    shown_.show();
    edit_->setFocus();
    runner_.Add(*this, kVerbs);
}

class WindowScriptTest : public qx::rig::QtTest {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("qx_window_script_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        std::ofstream(dir_ / "cue") << "here";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string dir() const { return dir_.string(); }

  private:
    std::filesystem::path dir_;
};

// Each common verb, the bound, the splitting of a line, an unknown verb and
// malformed lines; '@' in a row stands for a scratch folder holding "cue".
TEST_F(WindowScriptTest, RunsTheCommonVerbsAndTheProgramsOwnAndStopsAtTheFirstFailure) {
    using Log = std::optional<std::vector<std::string>>;
    const Log kLog = std::vector<std::string>{"first line", "has two words in it"};
    struct Case {
        std::vector<std::string> lines;
        Log log;
        std::vector<std::string> ran;
        std::vector<std::string> failures;
        qint64 atLeastMs = 0;
    };
    const Case cases[] = {
        // Skipped lines; the verb ends at a blank or tab, the rest starts
        // after the blanks that follow it and keeps its own.
        {{"run a", "", "   ", "# note", " \t# indented note", "run   two  words ", "run\tb", "run"},
         kLog,
         {"a", "two  words ", "b", ""},
         {}},
        // wait MS: holds once MS have gone by, never fails.
        {{"wait 60", "run after"}, kLog, {"after"}, {}, 60},
        {{"wait 0", "run after"}, kLog, {"after"}, {}},
        // wait-log MS TEXT: a line holding TEXT, now or later.
        {{"wait-log 5000 two words", "run found"}, kLog, {"found"}, {}},
        {{"log-later late line", "wait-log 5000 late", "run found"}, kLog, {"found"}, {}, 40},
        {{"wait-log 30 absent", "run b"}, kLog, {}, {"no \"absent\" in the log after 30 ms"}, 30},
        {{"wait-log 0 first"}, std::nullopt, {}, {"no \"first\" in the log after 0 ms"}},
        // wait-file MS PATH
        {{"wait-file 5000 @/cue", "run found"}, kLog, {"found"}, {}},
        {{"wait-file 30 @/none", "run b"}, kLog, {}, {"no file @/none after 30 ms"}, 30},
        // dump-log PATH
        {{"dump-log @/log.txt", "read @/log.txt"}, kLog, {"first line\nhas two words in it\n"}, {}},
        {{"dump-log @/log.txt", "read @/log.txt"}, std::vector<std::string>{}, {""}, {}},
        {{"dump-log @/log.txt", "run b"}, std::nullopt, {}, {"no log to write"}},
        {{"dump-log @/no/such/log.txt"}, kLog, {}, {"cannot write @/no/such/log.txt"}},
        // grab PATH
        {{"grab @/shot.png", "image @/shot.png"}, kLog, {"40 x 30"}, {}},
        {{"grab @/no/such/shot.png"}, kLog, {}, {"cannot write @/no/such/shot.png"}},
        // box MS TEXT: the default button of the box whose text holds TEXT.
        {{"ask Go on?", "box 5000 Go on", "wait 50", "run after"}, kLog, {"no", "after"}, {}},
        {{"box 30 absent", "run b"}, kLog, {}, {"no box with \"absent\" after 30 ms"}, 30},
        // press ID: clicked from the event loop, before the next line runs.
        {{"press 7", "run after"}, kLog, {"clicked", "after"}, {}},
        {{"press 8", "run b"}, kLog, {}, {"no button 8 to press"}},
        {{"press 9"}, kLog, {}, {"no button 9 to press"}},
        // type TEXT: keys into the focus control; \n is Enter, \\ a backslash,
        // a backslash before anything else is one of its own.
        {{"type ab\\\\c\\x\\n", "edit"}, kLog, {"return", "ab\\c\\x"}, {}},
        // wait-title MS TEXT holds TEXT; wait-title-end MS TEXT ends with it.
        {{"title Tool v1 - quiet", "wait-title 5000 v1", "wait-title-end 5000 - quiet", "run b"},
         kLog,
         {"b"},
         {}},
        {{"title Tool v1 - quiet", "wait-title-end 30 v1"},
         kLog,
         {},
         {"the title \"Tool v1 - quiet\" does not end with \"v1\" after 30 ms"},
         30},
        {{"title Tool v1", "wait-title 30 quiet"},
         kLog,
         {},
         {"no \"quiet\" in the title \"Tool v1\" after 30 ms"},
         30},
        // set TITLE=TEXT and wait-value MS TITLE=TEXT: the title ends at the
        // first '='.
        {{"wait-value 5000 Fan mode=Low", "set Fan mode=A=B", "wait-value 0 Fan mode=A=B", "run b"},
         kLog,
         {"b"},
         {}},
        // A refusal fails with the program's reason.
        {{"set Fan mode=bad", "run b"},
         kLog,
         {},
         {"cannot set Fan mode=bad: \"bad\" is not a valid setting for Fan mode"}},
        {{"set Pump=On"}, kLog, {}, {"cannot set Pump=On: no row Pump"}},
        {{"set Fan mode"}, kLog, {}, {"cannot set Fan mode: no TITLE=TEXT"}},
        {{"wait-value 30 Fan mode=High"},
         kLog,
         {},
         {"Fan mode shows \"Low\", not \"High\" after 30 ms"},
         30},
        {{"wait-value 30 Pump=On"}, kLog, {}, {"no row Pump after 30 ms"}, 30},
        {{"wait-value 30 Pump"}, kLog, {}, {"no TITLE=TEXT: Pump"}},
        // done: the program's close; the lines after it still run.
        {{"done", "run b"}, kLog, {"closed", "b"}, {}},
        // fail WHY, and the first failure alone is reported.
        {{"run a", "fail broken", "run b", "fail later"}, kLog, {"a"}, {"broken"}},
        {{"fail-twice once", "run b"}, kLog, {}, {"once"}},
        {{"fail cannot read @/gone"}, kLog, {}, {"cannot read @/gone"}},
        // A box left open names itself: its text is often the reason.
        {{"ask Go on?", "fail stuck"}, kLog, {"no"}, {"stuck (a box says: \"Go on?\")"}},
        // A program's verb with a bound takes it first, as the common ones.
        {{"until 30 the thing", "run b"}, kLog, {}, {"the thing after 30 ms"}, 30},
        // Unknown verbs and malformed bounds.
        {{"frobnicate x", "run b"}, kLog, {}, {"unknown command: frobnicate x"}},
        {{"Run a"}, kLog, {}, {"unknown command: Run a"}},
        {{"wait-log soon text", "run b"},
         kLog,
         {},
         {"no bound in milliseconds: wait-log soon text"}},
        {{"wait"}, kLog, {}, {"no bound in milliseconds: wait"}},
        {{"wait -5"}, kLog, {}, {"no bound in milliseconds: wait -5"}},
        {{"until 5s x"}, kLog, {}, {"no bound in milliseconds: until 5s x"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines;
        for (const std::string& line : c.lines) {
            lines.push_back(At(line, dir()));
        }
        std::vector<std::string> failures;
        for (const std::string& failure : c.failures) {
            failures.push_back(At(failure, dir()));
        }
        Program program(lines, c.log);
        QElapsedTimer took;
        took.start();
        program.Run();
        EXPECT_EQ(program.ran, c.ran) << c.lines.front();
        EXPECT_EQ(program.failures, failures) << c.lines.front();
        EXPECT_GE(took.elapsed(), c.atLeastMs) << c.lines.front();
        std::filesystem::remove(std::filesystem::path(dir()) / "log.txt");
    }
    // A process whose script failed exits with status 1, whatever its close says.
    EXPECT_EQ(ScriptRunner::ExitStatus(0), 1);
}

TEST_F(WindowScriptTest, AProgramCannotGiveAVerbTwice) {
    Program program({}, std::nullopt);
    struct Twice {
        bool Run(const ScriptStep&) { return true; }
    } twice;
    for (const char* keyword : {"grab", "done", "wait-log", "press", "wait-title", "run"}) {
        const ScriptRunner::Verb<Twice> verbs[] = {
            {keyword, ScriptRunner::Bound::kNone, &Twice::Run}};
        EXPECT_THROW(program.runner().Add(twice, verbs), std::logic_error) << keyword;
    }
}

TEST(ScriptRunnerSplitWord, TakesTheFirstWordAndTheRestAfterItsBlanks) {
    const std::pair<std::string, std::string> cases[][2] = {
        {{"wait-log 10 a  b ", ""}, {"wait-log", "10 a  b "}},
        {{"  \tverb\t \trest", ""}, {"verb", "rest"}},
        {{"verb", ""}, {"verb", ""}},
        {{"verb   ", ""}, {"verb", ""}},
        {{"", ""}, {"", ""}},
        {{" \t ", ""}, {"", ""}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScriptRunner::SplitWord(c[0].first), c[1]) << c[0].first;
    }
}

TEST(ScriptRunnerLines, ComeFromTheFileTheVariableNamesAndAnUnreadableFileFails) {
    const char* variable = "QX_SCRIPT_RUNNER_TEST_SCRIPT";
    qx::kit::ScopedEnv script(variable, std::nullopt);
    EXPECT_FALSE(ScriptRunner::LinesFrom(variable).has_value());
    script.Set("");
    EXPECT_FALSE(ScriptRunner::LinesFrom(variable).has_value());

    const qx::kit::ScratchDir dir;
    const std::string file = dir / "runner.script";
    qx::kit::WriteFile(file, "wait-log 100 a b\r\n\r\n# c\ndone");
    script.Set(file);
    EXPECT_EQ(ScriptRunner::LinesFrom(variable),
              (std::vector<std::string>{"wait-log 100 a b", "", "# c", "done"}));

    // A script saved as UTF-8 holds characters, as a Windows-1252 one does.
    for (const char* text : {"type 5\xC2\xB0\n", "type 5\xB0\n"}) {
        qx::kit::WriteFile(file, text);
        EXPECT_EQ(ScriptRunner::LinesFrom(variable), (std::vector<std::string>{"type 5\xB0"}))
            << text;
    }
    qx::kit::WriteFile(file, "done\ntype \xE4\xB8\xAD\n");
    EXPECT_EQ(ScriptRunner::LinesFrom(variable),
              (std::vector<std::string>{"fail the script's line 2 holds the character U+4E2D, "
                                        "which this program cannot hold"}));

    std::filesystem::remove(file);
    EXPECT_EQ(ScriptRunner::LinesFrom(variable),
              (std::vector<std::string>{"fail cannot read " + file}));
}

}  // namespace
}  // namespace qx::platform
