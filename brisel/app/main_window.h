// CBriselDlg: the main window. Its logic, the session with the KV214, lives
// in brisel::Kv214Session; this is its view: the log list, the twenty
// feature buttons, the 20 ms pump, the unlock prompt and the exit path. Its
// boxes, and its dialogs', go through the prompter it is given.
#pragma once

#include <QAction>
#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <array>
#include <memory>
#include <optional>

#include "brisel/core/dialog_core.h"
#include "brisel/core/kv214_session.h"
#include "platform/clock.h"
#include "platform/message_notifier.h"
#include "platform/ui/prompts_qt.h"
#include "platform/ui/resizing_dialog.h"
#include "toolkit/link/bounded_wait.h"

namespace qx::brisel {

class FeatureDialog;
class FeaturesDlg;

// The log list: the last line is the open one that text is appended to.
class CInfo : public QListWidget {
  public:
    CInfo();
    void AppendText(const std::string& text);
    void WriteLine(const std::string& text);
};

// It opens within its screen: the log gives up room before a button would.
class CBriselDlg : public platform::CResizingDialog,
                   public brisel::MainView,
                   public qx::platform::MessageNotifier {
  public:
    // Without a prompter, the boxes are Qt's, over the window in front.
    CBriselDlg(brisel::HubLink& hub, brisel::MainConfig config,
               const qx::platform::Clock& clock = qx::platform::SystemClock::Instance(),
               qx::platform::WindowPrompter* prompter = nullptr);
    ~CBriselDlg() override;

    // MainView
    void WriteLog(const std::string& line) override;
    Answer AskUnlock() override;
    void ShowUnlockAttempt() override;
    void UpdateButtons() override;
    void ShowStatus(const std::string& note) override;
    // In the feature dialog in front, when one is.
    void ShowChangeOutcome(const std::string& line) override;
    // MessageNotifier: the feature dialogs' boxes.
    void ShowMessage(const qx::platform::OkBox& box) override;

    brisel::Kv214Session& logic() { return logic_; }
    CInfo* log() const { return info_; }
    QPushButton* button(brisel::MainButton b) const { return buttons_[static_cast<int>(b)]; }
    // The dialog a button opened, or null.
    QDialog* dialog(brisel::MainButton b) const;
    QTimer& pumpTimer() { return pump_; }

    // The exit path of Done, Esc, the close box and the stop signals:
    // closes the feature dialogs, lets a paced series of commands finish
    // (at most kExitSeriesMs at its pace, then at once), locks the module,
    // unregisters and waits (bounded) for the hub's answer; then the
    // window closes.
    void BeginExit();
    // Within the hub's grace period (AppKiller::kStopGraceMs, 5 s) with room
    // for the lock, its acknowledgement and the unregistration on a slow,
    // busy machine; the series' next command still keeps its one-second pause.
    static constexpr std::uint64_t kExitSeriesMs = 1500;
    bool exiting() const { return exiting_; }
    // Help > About Brisel...
    QAction* aboutAction() const { return about_; }

    // Set by the program's stop-signal watcher; the pump and an open
    // prompt look at it. (Tests clear it again with false.)
    static void RequestExit(bool requested = true);

  protected:
    void reject() override { BeginExit(); }
    void accept() override { BeginExit(); }
    void closeEvent(QCloseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    void AddHelpMenu();
    void ShowAbout();
    // The prompter, its Qt boxes over `window` (null: this one).
    qx::platform::WindowPrompter& BoxesOver(QWidget* window);
    // A box opened from the pump; nullopt when a stop closed it unanswered.
    std::optional<qx::platform::BoxAnswer> AskWhilePumping(const qx::platform::BoxRequest& request);
    void OnButton(brisel::MainButton b);
    FeatureDialog* MakeDialog(brisel::MainButton b);
    bool SeriesPending();
    void LockAndLeave();
    void Finish();

    qx::platform::QtPrompter qtBoxes_;
    qx::platform::WindowPrompter& boxes_;
    brisel::Kv214Session logic_;
    const qx::platform::Clock& clock_;
    brisel::DialogContext context_;
    CInfo* info_;
    std::array<QPushButton*, brisel::kMainButtonCount> buttons_{};
    std::array<FeatureDialog*, brisel::kMainButtonCount> dialogs_{};
    QTimer pump_;
    QTimer donePoll_;
    QTimer seriesPoll_;
    qx::toolkit::BoundedWait exitSeries_{kExitSeriesMs};
    bool exiting_ = false;
    bool finished_ = false;
    QAction* about_ = nullptr;
};

}  // namespace qx::brisel
