/*
 * Lays out the Executing Script window and wires it to its ScriptEngine. Each button calls the
 * matching engine method, and a repeating timer started by Start calls Tick and then copies the
 * engine's queued variable rows into the list. The engine reports back through the ScriptUi
 * methods here, which update the status, target, buttons and log and open boxes through
 * HubDialogs. The window deletes itself when it closes. closing_ records that CloseWindow or
 * reject has already stopped the timer, so closeEvent then only accepts. Printing runs on a
 * detached thread and posts its result back to the event loop.
 */
#include "hub/app/script_dlg.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "hub/app/hub_dialogs.h"
#include "hub/app/list_boxes.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/ui/dialog_units.h"
#include "platform/ui/fixed_font.h"
#include "platform/ui/qt_text.h"

// environ is passed to posix_spawn so lp runs with this process's environment.
extern char** environ;

namespace qx::hub {

ScriptDlg::ScriptDlg(DatumList& variables, ScriptEngineHost& host, const qx::platform::Clock& clock,
                     HubDialogs& dialogs, QWidget* parent)
    : QDialog(parent), dialogs_(dialogs), engine_(variables, host, *this, clock) {
    setWindowTitle(QStringLiteral("Executing Script"));
    // Once closeEvent accepts, Qt deletes the window; the main window holds it through a QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    resize(platform::DluSize(352, 277));
    variables_ = platform::PlaceControl(this, new QListWidget, kVariables, 5, 5, 240, 80);
    // Labels and values are separated by a tab: the values line up.
    SetTabStops(variables_, 100);
    close_ = platform::PlaceControl(this, new QPushButton(QStringLiteral("Close")), kClose, 260, 5,
                                    85, 14);
    close_->setDefault(true);
    runAgain_ = platform::PlaceControl(this, new QPushButton(QStringLiteral("Run Again")),
                                       kRunAgain, 260, 20, 85, 10);
    platform::PlaceControl(this, new QLabel(QStringLiteral("Script")), 0, 260, 30, 40, 10);
    path_ = platform::PlaceControl(this, new QLineEdit, kPath, 260, 43, 85, 14);
    platform::PlaceControl(this, new QLabel(QStringLiteral("Target")), 0, 260, 70, 35, 10);
    target_ = platform::PlaceControl(this, new QLineEdit, kTarget, 300, 65, 45, 14);
    abort_ = platform::PlaceControl(this, new QPushButton(QStringLiteral("Abort")), kAbort, 10, 89,
                                    50, 14);
    continue_ = platform::PlaceControl(this, new QPushButton(QStringLiteral("Continue")), kContinue,
                                       65, 89, 50, 14);
    retry_ = platform::PlaceControl(this, new QPushButton(QStringLiteral("Retry")), kRetry, 120, 89,
                                    50, 14);
    auto* save = platform::PlaceControl(this, new QPushButton(QStringLiteral("Save Log")), kSaveLog,
                                        225, 89, 60, 14);
    auto* print = platform::PlaceControl(this, new QPushButton(QStringLiteral("Print Log")),
                                         kPrintLog, 290, 89, 55, 14);
    status_ = platform::PlaceControl(this, new QLineEdit, kStatus, 5, 106, 340, 15);
    log_ = platform::PlaceControl(this, new QListWidget, kLog, 5, 125, 340, 145);
    // Path, target and status only show what the engine reports; the user cannot edit them.
    for (QLineEdit* edit : {path_, target_, status_}) {
        edit->setReadOnly(true);
    }
    log_->setFont(platform::FixedPitchFont(9));

    connect(close_, &QPushButton::clicked, this, [this] { CloseWindow(); });
    connect(runAgain_, &QPushButton::clicked, this, [this] { engine_.RunAgain(); });
    connect(abort_, &QPushButton::clicked, this, [this] { engine_.Abort(); });
    connect(continue_, &QPushButton::clicked, this, [this] { engine_.Continue(); });
    connect(retry_, &QPushButton::clicked, this, [this] { engine_.Retry(); });
    connect(save, &QPushButton::clicked, this, [this] { engine_.SaveLogButton(); });
    connect(print, &QPushButton::clicked, this, [this] { engine_.PrintLog(); });
    connect(variables_, &QListWidget::itemSelectionChanged, this, [this] { OnRowSelected(); });
    connect(&timer_, &QTimer::timeout, this, [this] { OnTimer(); });
    // Sets the buttons from the engine's flags before any script starts.
    ButtonsChanged();
}

ScriptDlg::~ScriptDlg() {
    // Stops the timer so no tick reaches the engine once destruction has begun.
    timer_.stop();
}

void ScriptDlg::Start(const std::string& path, const std::string& params, std::uint8_t target) {
    // The engine starts first. The path shown is the engine's scriptPath, read after Start, not
    // the argument.
    engine_.Start(path, params, target);
    // A long path shows its start and its file name, and whole as the tip.
    const QString whole = platform::PathToQString(engine_.scriptPath());
    path_->setToolTip(whole);
    // The elided text is computed from the box's width at Start, so a later resize does not elide
    // it again.
    path_->setText(
        path_->fontMetrics().elidedText(whole, Qt::ElideMiddle, path_->contentsRect().width() - 6));
    // Cursor position 0 shows the start of the path rather than its end.
    path_->setCursorPosition(0);
    // Repeats every kTimerMs (100 ms) until CloseWindow, reject or closeEvent stops it; calling
    // Start again restarts it.
    timer_.start(kTimerMs);
}

void ScriptDlg::OnTimer() {
    // A dialog a command opened runs its own event loop, in which this
    // timer keeps firing: no line is read meanwhile.
    if (!inTick_) {
        inTick_ = true;
        engine_.Tick();
        inTick_ = false;
    }
    // Rows are refreshed even on a skipped tick, so changes the outer Tick made before a nested
    // dialog opened still show.
    RefreshRows();
}

void ScriptDlg::RefreshRows() {
    bool rebuild = false;
    // Each call takes what the engine has queued. When rebuild is set, the list is cleared and
    // every row is inserted afresh at its index.
    const std::vector<ScriptEngine::Row> rows = engine_.TakeRowUpdates(&rebuild);
    if (!rebuild && rows.empty()) {
        return;
    }
    // Signals are blocked so that clearing or rewriting items does not reach OnRowSelected as a
    // click. Painting is paused until every row is in.
    const QSignalBlocker blocker(variables_);
    variables_->setUpdatesEnabled(false);
    if (rebuild) {
        variables_->clear();
    }
    for (const ScriptEngine::Row& row : rows) {
        const QString text = platform::ToQString(row.text);
        const int index = static_cast<int>(row.index);
        // An index inside the list rewrites that row, and any other index inserts a row. Example:
        // with 3 rows shown, updates for rows 1 and 3 rewrite row 1 and add row 3 at the end.
        if (!rebuild && index < variables_->count()) {
            variables_->item(index)->setText(text);
        } else {
            variables_->insertItem(index, text);
        }
    }
    variables_->setUpdatesEnabled(true);
}

void ScriptDlg::OnRowSelected() {
    const int row = variables_->currentRow();
    // Ignores a current row with nothing selected, which is the state the clearing below leaves
    // behind.
    if (row < 0 || variables_->selectedItems().isEmpty()) {
        return;
    }
    {
        // The selection is cleared with signals blocked so the clearing does not re-enter this
        // method. The row works like a button: it keeps no highlight, and clicking it again fires
        // again.
        const QSignalBlocker blocker(variables_);
        variables_->clearSelection();
        variables_->setCurrentRow(-1);
    }
    engine_.RowClicked(static_cast<std::size_t>(row));
}

void ScriptDlg::CloseWindow() {
    if (engine_.running()) {
        return;  // Close is enabled only once the script has ended
    }
    // The engine is told first. close() then reaches closeEvent, which only accepts because
    // closing_ is set.
    engine_.Close();
    closing_ = true;
    timer_.stop();
    close();
}

bool ScriptDlg::MayStopScript() {
    // Asks only while a script runs; a finished script may always go.
    return !engine_.running() ||
           dialogs_.AskYesNo("Executing Script", "The script is still running.\r\nStop it?");
}

void ScriptDlg::reject() {
    // One key stops a script only when the technician says so.
    if (!MayStopScript()) {
        return;
    }
    // When Escape returns false, the window stays open and the timer keeps running.
    if (engine_.Escape()) {
        closing_ = true;
        timer_.stop();
        close();
    }
}

void ScriptDlg::closeEvent(QCloseEvent* event) {
    // closing_ unset means nothing has dealt with the engine yet: a close from the program or the
    // close box.
    if (!closing_) {
        // The close box asks as Escape does (a close from the program, as
        // the hub ends, does not); a running script is aborted first, never
        // left running in a hidden window.
        if (event->spontaneous() && !MayStopScript()) {
            event->ignore();
            return;
        }
        // Abort comes before Close, so a running script ends before the engine is closed.
        if (engine_.running()) {
            engine_.Abort();
        }
        engine_.Close();
        closing_ = true;
        timer_.stop();
    }
    // Accepting lets WA_DeleteOnClose delete the window.
    event->accept();
}

// ---- ScriptUi ----

void ScriptDlg::SetStatus(const std::string& text) {
    status_->setText(platform::ToQString(text));
}

void ScriptDlg::ShowTarget(std::uint8_t target) {
    // Shown in decimal; for example, 42 appears as "42".
    target_->setText(QString::number(target));
}

void ScriptDlg::ButtonsChanged() {
    // Copies each button's enabled state from the engine's flags; the constructor also calls this
    // once.
    const ScriptEngine::Buttons& b = engine_.buttons();
    continue_->setEnabled(b.continueEnabled);
    retry_->setEnabled(b.retry);
    abort_->setEnabled(b.abort);
    close_->setEnabled(b.close);
    runAgain_->setEnabled(b.runAgain);
}

void ScriptDlg::LogChanged(std::size_t first) {
    const std::vector<std::string>& lines = engine_.logLines();
    log_->setUpdatesEnabled(false);
    while (log_->count() > static_cast<int>(first)) {
        delete log_->takeItem(log_->count() - 1);
    }
    for (std::size_t i = first; i < lines.size(); ++i) {
        log_->addItem(platform::ToQString(lines[i]));
    }
    log_->setUpdatesEnabled(true);
    // Scrolls to the newest line after each change.
    log_->scrollToBottom();
}

void ScriptDlg::LogDropped(std::size_t count) {
    log_->setUpdatesEnabled(false);
    // Removes up to count lines from the top and stops early if the list empties. The shown rows
    // then keep matching the engine's line indices that LogChanged's first refers to.
    for (std::size_t i = 0; i < count && log_->count() > 0; ++i) {
        delete log_->takeItem(0);
    }
    log_->setUpdatesEnabled(true);
}

void ScriptDlg::ShowMessage(const qx::platform::OkBox& box) {
    dialogs_.ShowMessage(box);
}

std::optional<std::string> ScriptDlg::ChooseMenu(const std::string& menuText) {
    MenuCommandDlg menu(menuText, this);
    // Runs modally through HubDialogs. A cancelled box gives nullopt; otherwise it gives the token
    // of the line chosen.
    if (dialogs_.RunModal(menu) != QDialog::Accepted) {
        return std::nullopt;
    }
    return menu.chosenToken();
}

std::optional<std::string> ScriptDlg::AskForParams(const std::string& params) {
    ParamEntryDlg entry(params, this);
    if (dialogs_.RunModal(entry) != QDialog::Accepted) {
        return std::nullopt;
    }
    // The script would take such a character as '?': the parameters stay
    // as they were, and the box says why.
    if (const std::string unheld = platform::UnheldCharacter(entry.edit()->text());
        !unheld.empty()) {
        dialogs_.ShowMessage({.caption = "Script Parameter Entry",
                              .text = qx::platform::UnheldRefusal(unheld),
                              .icon = qx::platform::BoxIcon::Warning});
        return std::nullopt;
    }
    return entry.parameterText();
}

std::optional<std::string> ScriptDlg::ChooseLogFile() {
    return dialogs_.OpenFile(QStringLiteral("Save Log"),
                             "Log Files (*.log)|*.log|All Files (*.*)|*.*||", {},
                             HubDialogs::FileMode::AnyName);
}

void ScriptDlg::PrintText(const std::string& text) {
    // lp may wait for a spooler that hangs: it runs on a thread of its own,
    // and its result comes back to this window if it is still open.
    QPointer<ScriptDlg> self(this);
    // The printer and the text are captured by value, so a later SetPrinter does not touch a print
    // already running.
    std::thread([printer = printer_, text, self = std::move(self)]() mutable {
        std::string error;
        const bool ok = printer(text, &error);
        // The result is queued to the application object, not to this window, so it still runs on
        // the GUI thread if the window has been deleted. The QPointer then skips the engine call.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self = std::move(self), ok, error = std::move(error)] {
                if (self) {
                    self->engine_.PrintFinished(ok, error);
                }
            },
            Qt::QueuedConnection);
    }).detach();
}

bool ScriptDlg::PrintWithLp(const std::string& text, std::string* error) {
    const std::string lp =
        qx::platform::ResolveProgram("lp", {"/usr/bin", "/bin", "/usr/local/bin"});
    // An empty result from ResolveProgram is taken as "lp not found", and nothing is spawned.
    if (lp.empty()) {
        *error = "no print command (lp) on this system";
        return false;
    }
    char path[] = "/tmp/qx-script-log-XXXXXX";
    // mkstemp creates the file and replaces the trailing XXXXXX in place, so path then names the
    // file to print and later delete.
    const int fd = ::mkstemp(path);
    if (fd < 0) {
        *error = std::strerror(errno);
        return false;
    }
    // A single write call is made, and anything short of the whole text counts as failure.
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    if (!written) {
        *error = "the log could not be written for printing";
        ::unlink(path);
        return false;
    }
    // argv needs writable char*, hence the arrays. "--" ends lp's options, so the path is taken as
    // a file.
    char arg0[] = "lp";
    char dashes[] = "--";
    char* argv[] = {arg0, dashes, path, nullptr};
    pid_t pid = -1;
    // posix_spawn returns an error number instead of setting errno, which is why strerror(spawned)
    // names the error below.
    const int spawned = ::posix_spawn(&pid, lp.c_str(), nullptr, nullptr, argv, environ);
    int status = 0;
    // Success needs the spawn, a wait for that same child, a normal exit and exit code 0. A signal
    // or any other code counts as failure.
    const bool ok = spawned == 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
                    WEXITSTATUS(status) == 0;
    ::unlink(path);
    if (!ok) {
        *error = spawned != 0 ? std::strerror(spawned) : "lp reported a failure";
    }
    return ok;
}

void ScriptDlg::GraphStart(int width, int height) {
    // The old graph stays open; the new one takes over.
    auto* graph = new GraphWindow(nullptr);
    graph_ = graph;
    // SetChartSize also shows the window.
    graph->SetChartSize(width, height);
}

void ScriptDlg::GraphAddItem(std::uint32_t colour) {
    // Each Graph call checks graph_ because the window may already be closed; after that, the call
    // does nothing.
    if (graph_) {
        graph_->chart()->AddItem(colour);
    }
}

void ScriptDlg::GraphSetItemValue(std::size_t index, std::uint32_t value) {
    if (graph_) {
        graph_->chart()->SetItemValue(index, value);
    }
}

void ScriptDlg::GraphAdvance() {
    if (graph_) {
        graph_->chart()->Advance();
    }
}

void ScriptDlg::GraphEnableClose() {
    if (graph_) {
        graph_->EnableClose();
    }
}

}  // namespace qx::hub
