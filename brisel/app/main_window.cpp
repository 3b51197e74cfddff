/*
 * Runs the main window: one button per feature dialog, a Done button, and a scrolling log, driven
 * by a 20 ms pump timer that calls the session logic. Feature dialogs are made on first click,
 * kept in dialogs_ by button, and shown again on later clicks. Exit is a fixed series of steps.
 * BeginExit stops the pump and hides the dialogs, then polls every 50 ms until no dialog has exit
 * work pending. LockAndLeave then starts Done in the logic and polls until it completes, and
 * Finish closes the window once. Prompts raised from the pump keep a second pump running while
 * open, and a stop request closes them unanswered.
 */
#include "brisel/app/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>

#include <atomic>
#include <cstdio>

#include "brisel/app/autofill_dlg.h"
#include "brisel/app/chassis_dlg.h"
#include "brisel/app/clock_vin_dlg.h"
#include "brisel/app/dc_dlg.h"
#include "brisel/app/features_dlg.h"
#include "brisel/app/floor_heat_dlg.h"
#include "brisel/app/generator_dlg.h"
#include "brisel/app/genstart_dlg.h"
#include "brisel/app/lpg_tqb_dlg.h"
#include "brisel/app/motion_dlg.h"
#include "brisel/app/outputs_dlg.h"
#include "brisel/app/tanks_dlg.h"
#include "brisel/app/thermo_dlg.h"
#include "brisel/app/water_heater_dlg.h"
#include "platform/ui/dialog_units.h"
#include "platform/ui/fixed_font.h"
#include "platform/ui/qt_text.h"

namespace qx::brisel {

namespace {

// A stop asked for: set by the stop-signal watcher, on the window thread.
bool gExitRequested = false;

// One version, in the title and in the About box.
constexpr const char* kVersion = "3.32";
// ShowStatus appends notes to this title, and the About box uses the same kVersion.
const QString kTitle = QString("Quillmarsh KV-214 Tool v") + kVersion;

}  // namespace

CInfo::CInfo() {
    setFont(platform::FixedPitchFont(9));
    // One line per row: the list then lays out only what it shows, however
    // long the log grows.
    setUniformItemSizes(true);
    // The list always ends in one open line, which the next AppendText continues.
    addItem(QString());
}

// Removes the open last row, lets SplitAppend merge it with the new text, and adds back every
// resulting line; the last one becomes the new open line. On an empty list, takeItem(-1) returns
// null and the merge starts from an empty string.
void CInfo::AppendText(const std::string& text) {
    // Redrawing is paused so that adding several lines causes one repaint.
    setUpdatesEnabled(false);
    QListWidgetItem* last = takeItem(count() - 1);
    const std::string open = last != nullptr ? platform::FromQString(last->text()) : std::string();
    delete last;
    for (const auto& line : brisel::SplitAppend(open, text)) {
        addItem(platform::ToQString(line));
    }
    setUpdatesEnabled(true);
    scrollToBottom();
}

// The empty item added afterwards makes the next text start on a fresh row.
void CInfo::WriteLine(const std::string& text) {
    AppendText(text);
    addItem(QString());
    scrollToBottom();
}

// boxes_ is the injected prompter when one is given, otherwise qtBoxes_. context_ bundles what
// every feature dialog reaches through: state, logic, lock codes, a log writer, the component id,
// this window, a liveness check and the clock.
CBriselDlg::CBriselDlg(brisel::HubLink& hub, brisel::MainConfig config,
                       const qx::platform::Clock& clock, qx::platform::WindowPrompter* prompter)
    : platform::CResizingDialog(102, nullptr),
      boxes_(prompter != nullptr ? *prompter : qtBoxes_),
      logic_(hub, *this, std::move(config), clock),
      clock_(clock),
      context_{logic_.state,
               logic_,
               logic_.codes(),
               [this](const std::string& line) { WriteLog(line); },
               logic_.componentId,
               this,
               [this] { return logic_.moduleLive(); },
               &clock} {
    setWindowTitle(kTitle);
    SetTemplateSize(257, 330);
    // Every run opens at the template's size, as far as the screen allows.
    SetRememberSize(false);
    for (const auto& info : brisel::MainButtons()) {
        // buttons_ is indexed by the MainButton value, the same index dialogs_ uses.
        auto* button = platform::PlaceControl(client(), new QPushButton(info.text), info.id, info.x,
                                              info.y, info.width, 14);
        // Turned off so that pressing Enter in the window does not press a button.
        button->setAutoDefault(false);
        const auto which = info.button;
        QObject::connect(button, &QPushButton::clicked, this, [this, which] { OnButton(which); });
        buttons_[static_cast<int>(info.button)] = button;
    }
    auto* done = platform::PlaceControl(client(), new QPushButton("Done"), 1, 180, 15, 70, 14);
    done->setAutoDefault(false);
    // Done takes the same exit path as closing the window or a stop signal.
    QObject::connect(done, &QPushButton::clicked, this, [this] { BeginExit(); });
    info_ = platform::PlaceControl(client(), new CInfo, 1006, 5, 160, 245, 165);
    // Only the log grows when the window is resized.
    AddAnchor(1006, kStretchRight | kStretchDown);
    AddHelpMenu();

    pump_.setInterval(20);
    // A pending stop request turns the next tick into BeginExit, which stops this timer.
    QObject::connect(&pump_, &QTimer::timeout, this, [this] {
        if (gExitRequested) {
            BeginExit();
            return;
        }
        logic_.Pump();
    });
    seriesPoll_.setInterval(50);
    QObject::connect(&seriesPoll_, &QTimer::timeout, this, [this] {
        // Re-asks every dialog each 50 ms; the exit continues on the first poll where none is
        // pending.
        if (!SeriesPending()) {
            LockAndLeave();
        }
    });
    donePoll_.setInterval(Kv214Session::kDonePollMs);
    QObject::connect(&donePoll_, &QTimer::timeout, this, [this] {
        if (logic_.DonePoll()) {
            Finish();
        }
    });

    // The logic starts before the pump, and the buttons are enabled from its state before the
    // window shows.
    logic_.Start();
    pump_.start();
    UpdateButtons();
}

CBriselDlg::~CBriselDlg() = default;

void CBriselDlg::AddHelpMenu() {
    // The About entry lives in a Help menu, a bar above the controls.
    auto* bar = new QMenuBar(this);
    bar->setNativeMenuBar(false);
    // The action is kept in about_ so it can be reached later.
    about_ = bar->addMenu("&Help")->addAction("&About Brisel...", this, [this] { ShowAbout(); });
    SetMenuBar(bar);
}

void CBriselDlg::ShowAbout() {
    BoxesOver(this).ShowMessage(
        {.caption = "About Brisel",
         .text = std::string("KV-214 Configuration Tool\nVersion ") + kVersion});
}

// Only sets the flag; the pump or an open prompt acts on it on their next tick.
void CBriselDlg::RequestExit(bool requested) {
    gExitRequested = requested;
}

void CBriselDlg::WriteLog(const std::string& line) {
    info_->WriteLine(line);
}

void CBriselDlg::ShowMessage(const qx::platform::OkBox& box) {
    // A dialog's box opens over the window the technician is in: the
    // dialog whose button refused.
    BoxesOver(QApplication::activeWindow()).ShowMessage(box);
}

// A null window falls back to the main window. Only qtBoxes_ is re-parented, so an injected
// prompter is returned unchanged.
qx::platform::WindowPrompter& CBriselDlg::BoxesOver(QWidget* window) {
    qtBoxes_.SetParent(window != nullptr ? window : this);
    return boxes_;
}

std::optional<qx::platform::BoxAnswer> CBriselDlg::AskWhilePumping(
    const qx::platform::BoxRequest& request) {
    // The prompt opens from the pump's own timer, which Qt does not fire
    // again until its slot returns; a second timer keeps the pump going
    // while the box is open, so that refusals arriving meanwhile only log.
    // A termination signal closes the box unanswered: the pump's next tick
    // then takes the exit path, well within the hub's grace period.
    if (gExitRequested) {
        // A stop already requested means the box is never shown.
        return std::nullopt;
    }
    bool closedByStop = false;
    QTimer pump;
    // Matches the main pump's rate, so the logic is serviced at the same pace while the box is up.
    pump.setInterval(pump_.interval());
    QObject::connect(&pump, &QTimer::timeout, this, [this, &closedByStop] {
        if (gExitRequested) {
            closedByStop = true;
            // Only a QMessageBox is closed; any other modal widget is left open.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                box->done(QMessageBox::NoButton);
            }
            return;
        }
        logic_.Pump();
    });
    pump.start();
    const qx::platform::BoxAnswer answer = BoxesOver(this).Ask(request);
    // A box closed by a stop yields no answer, even though Ask returned one.
    if (closedByStop) {
        return std::nullopt;
    }
    return answer;
}

brisel::MainView::Answer CBriselDlg::AskUnlock() {
    // Nobody can reach a Stop button while the prompt is up: what moves
    // stops now.
    for (FeatureDialog* dialog : dialogs_) {
        if (dialog != nullptr) {
            dialog->HaltMotion();
        }
    }
    const auto answer =
        AskWhilePumping({.caption = "Unit is Locked",
                         .text = "Operation failed.  KV-214 is locked.  Do you want to unlock it?",
                         .buttons = platform::BoxButtons::YesNoCancel,
                         .icon = platform::BoxIcon::Warning});
    // Yes maps to Yes and Cancel to Cancel. No, and the empty answer after a stop, both map to No.
    if (answer == platform::BoxAnswer::Yes) {
        return Answer::Yes;
    }
    return answer == platform::BoxAnswer::Cancel ? Answer::Cancel : Answer::No;
}

void CBriselDlg::ShowUnlockAttempt() {
    // The answer is ignored; the box only informs the technician.
    AskWhilePumping({.caption = platform::FromQString(QApplication::applicationName()),
                     .text = "Attempting to unlock the KV-214.  Please retry your change.",
                     .icon = platform::BoxIcon::Information});
}

void CBriselDlg::ShowStatus(const std::string& note) {
    // An empty note restores the plain title; a note "x" gives kTitle followed by " - x".
    setWindowTitle(note.empty() ? kTitle : kTitle + " - " + platform::ToQString(note));
}

void CBriselDlg::ShowChangeOutcome(const std::string& line) {
    // The outcome reaches a feature dialog only if one is the active window; otherwise it is
    // dropped.
    if (auto* dialog = dynamic_cast<FeatureDialog*>(QApplication::activeWindow())) {
        dialog->ShowChangeOutcome(line);
    }
}

void CBriselDlg::UpdateButtons() {
    for (const auto& info : brisel::MainButtons()) {
        // Each button's state comes from the logic's rule for its MainButtons entry.
        buttons_[static_cast<int>(info.button)]->setEnabled(logic_.Enabled(info));
    }
}

QDialog* CBriselDlg::dialog(brisel::MainButton b) const {
    // Returns null for a button whose dialog has not been made yet.
    return dialogs_[static_cast<int>(b)];
}

FeatureDialog* CBriselDlg::MakeDialog(brisel::MainButton b) {
    using B = brisel::MainButton;
    switch (b) {
        // The chassis and autofill dialogs.
        case B::J1939:
            return new ChassisDlg(this, context_);
        case B::ChargeBridge:
            return new ChargeBridgeDlg(this, context_);
        case B::PumpFill:
            return new AutofillDlg(this, context_);
        case B::Clock:
            return new ClockDlg(this, context_);
        case B::Vin:
            return new VinDlg(this, context_);
        case B::Generator:
            return new GeneratorDlg(this, context_);
        case B::Features:
            return new FeaturesDlg(this, context_, clock_);
        case B::Awning:
            return new AwningDlg(this, context_);
        case B::SlideRooms:
            return new SlideRoomDlg(this, context_);
        case B::EntryDoorLock:
            return new EntryDoorLockDlg(this, context_);
        case B::TempSensors:
            return new TempSensorDlg(this, context_);
        case B::LpgTank:
            return new LPGTankDlg(this, context_);
        case B::TqbTanks:
            return new TQBTankDlg(this, context_);
        case B::DigitalOutputs:
            return new DigitalOutputDlg(this, context_);
        case B::WaterHeater:
            return new WaterHeaterDlg(this, context_);
        case B::AnalogTanks:
            return new TanksDlg(this, context_);
        case B::GenStart:
            return new GenStartDlg(this, context_, logic_.criteria, logic_.demand);
        // Floor heat and the DC dialogs.
        case B::TileHeat:
            return new FloorHeatDlg(this, context_, clock_);
        case B::DcSource:
            return new DCSourceDlg(this, context_);
        case B::DcDisconnect:
            return new DisconnectDlg(this, context_);
        // Buttons without a dialog get null, and OnButton then does nothing.
        default:
            return nullptr;
    }
}

void CBriselDlg::OnButton(brisel::MainButton b) {
    // Feature requests go out on every click, before any dialog is made or shown.
    logic_.SendFeatureRequests();
    FeatureDialog*& dialog = dialogs_[static_cast<int>(b)];
    if (dialog == nullptr) {
        dialog = MakeDialog(b);
        if (dialog == nullptr) {
            return;
        }
    }
    // Features opens window-modal through QDialog::open; every other dialog is modeless.
    if (b == brisel::MainButton::Features) {
        dialog->open();
    } else {
        dialog->show();
    }
    // Raising and activating brings an already open dialog to the front.
    dialog->raise();
    dialog->activateWindow();
}

void CBriselDlg::BeginExit() {
    // Done, close and stop can all arrive here; only the first call runs the sequence.
    if (exiting_) {
        return;
    }
    exiting_ = true;
    // The pump stops before the series starts, so logic_.Pump no longer runs during the exit.
    pump_.stop();
    for (FeatureDialog* dialog : dialogs_) {
        if (dialog != nullptr) {
            dialog->hide();
        }
    }
    // The series gets a start time from the monotonic clock, and each dialog checks its own exit
    // work against it.
    exitSeries_.Start(clock_.MonotonicMs());
    if (SeriesPending()) {
        seriesPoll_.start();
        return;
    }
    LockAndLeave();
}

bool CBriselDlg::SeriesPending() {
    bool pending = false;
    for (FeatureDialog* dialog : dialogs_) {
        // Every dialog is asked on every poll, even after one reports pending work, so none misses
        // its FinishForExit step.
        if (dialog != nullptr && dialog->FinishForExit(exitSeries_)) {
            pending = true;
        }
    }
    return pending;
}

void CBriselDlg::LockAndLeave() {
    seriesPoll_.stop();
    // If BeginDone reports Done as complete, the window finishes at once; otherwise donePoll_
    // checks at Kv214Session::kDonePollMs.
    if (logic_.BeginDone()) {
        Finish();
    } else {
        donePoll_.start();
    }
}

void CBriselDlg::Finish() {
    // The timer is stopped before the guard, so a late poll cannot keep firing.
    donePoll_.stop();
    if (finished_) {
        return;
    }
    finished_ = true;
    if (logic_.hubSilent()) {
        // The window is about to go: say it where a technician still sees it.
        std::fprintf(stderr, "Brisel: Hub did not answer\n");
    }
    // A lock left in doubt is reported three ways: in the log, on stderr, and in a warning box.
    if (const auto doubt = logic_.LockInDoubt()) {
        WriteLog(*doubt);
        std::fprintf(stderr, "Brisel: %s\n", doubt->c_str());
        // A stop signal closes it unanswered (AskWhilePumping).
        AskWhilePumping({.caption = platform::FromQString(QApplication::applicationName()),
                         .text = *doubt,
                         .icon = platform::BoxIcon::Warning});
    }
    // Emits finished, which main connects to QApplication::quit.
    platform::CResizingDialog::done(QDialog::Accepted);
}

void CBriselDlg::closeEvent(QCloseEvent* event) {
    if (finished_) {
        QDialog::closeEvent(event);
        return;
    }
    // Before Finish, a close request is turned into the exit sequence instead of closing the
    // window.
    event->ignore();
    BeginExit();
}

void CBriselDlg::mouseDoubleClickEvent(QMouseEvent* event) {
    // A right-button double-click toggles the logic's show-all mode; the base class still gets the
    // event.
    if (event->button() == Qt::RightButton) {
        logic_.ToggleShowAll();
    }
    QDialog::mouseDoubleClickEvent(event);
}

}  // namespace qx::brisel
