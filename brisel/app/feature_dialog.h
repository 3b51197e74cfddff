// The base of the feature dialogs: a QDialog with its own poll timer that
// runs only while the dialog is shown. Done, Esc and the close box hide it;
// showing it again runs its opening steps anew.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "brisel/core/dialog_core.h"
#include "platform/message_notifier.h"
#include "toolkit/link/bounded_wait.h"

namespace qx::brisel {

class FeatureDialog : public QDialog {
  public:
    FeatureDialog(QWidget* parent, const brisel::DialogContext& context, const char* caption,
                  int periodMs);

    QTimer& pollTimer() { return timer_; }
    // Runs one tick now (tests drive the dialogs without waiting).
    void TickNow() {
        Tick();
        ShowWaits();
    }
    // Runs one round of the poll timer now: the asking again, then the tick.
    void TimerTickNow() { TimerTick(); }
    // Stops whatever the dialog keeps in motion (while a prompt blocks it).
    virtual void HaltMotion() {}
    // The program's exit, hidden: sends what is due of the commands it
    // still has to send, keeping their pace until `exit` runs out and then
    // sending the rest at once; true while some remain (the exit's lock
    // waits for them).
    virtual bool FinishForExit(const qx::toolkit::BoundedWait& /*exit*/) { return false; }

    // While shown, a dialog asks again this often for what it has not
    // received, and takes its opening steps anew when the module has
    // restarted or come back from a silence.
    static constexpr int kAskAgainMs = 1000;
    // The id of the line that says what became of a change.
    static constexpr int kOutcomeId = 1999;

    // A message box over the program's windows, through the main window.
    void ShowBox(const platform::OkBox& box);
    // What became of a change the technician made here (the module refused
    // it, or did not take it): said in a line at the dialog's foot, as the
    // main window's log says it behind.
    void ShowChangeOutcome(const std::string& line);
    QLabel* outcome() const { return outcome_; }

  protected:
    // The steps that opening the dialog takes before the first tick.
    virtual void Opening() {}
    // Asks again for what the opening asked and the module has not sent.
    virtual void AskAgain() {}
    virtual void Tick() = 0;

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    const brisel::DialogContext& context() const { return context_; }

    // A control that acts on values of the module waits for them: it is
    // enabled only while `ready` holds and the values are current, so that
    // after the module's restart or silence it is never offered before the
    // module has answered again for what it steps from.
    void WaitFor(QWidget* control, std::function<bool()> ready);
    // Whether the module has answered for every one of `fields` (they live
    // in the program's module state, which outlives the dialog).
    template <class... T>
    static std::function<bool()> Answered(const ModuleValue<T>&... fields) {
        return [&fields...] { return (fields.answered() && ...); };
    }
    // The same for controls that need only the module's answer for `fields`.
    template <class... T>
    void WaitFor(std::initializer_list<QWidget*> controls, const ModuleValue<T>&... fields) {
        for (QWidget* control : controls) {
            WaitFor(control, Answered(fields...));
        }
    }
    // Enables and disables the waiting controls as their values stand.
    void ShowWaits();

    // A push button with the template's id that runs `action`.
    QPushButton* AddButton(int id, const char* text, int x, int y, int w, int h,
                           std::function<void()> action);
    QLineEdit* AddEdit(int id, int x, int y, int w, int h, bool readOnly = true);
    void AddLabel(const char* text, int x, int y, int w = 0);
    // A typed number's refusal in a box captioned as the dialog; nothing
    // when empty.
    void ShowRefusal(const std::string& refusal);
    // Whether one of the typed `boxes` holds a character that Windows-1252,
    // the module's text, cannot hold: it is named in a box and the log, and
    // nothing is sent (never a '?' in its place).
    bool RefusesUnheld(std::initializer_list<const QLineEdit*> boxes);

  private:
    void TimerTick();
    // Turns off every control that acts on the module while its values are
    // not current (all but Done and what only shows), and back on those it
    // turned off once they are.
    void ShowLive();

    brisel::DialogContext context_;
    QLabel* outcome_ = nullptr;
    bool shownLive_ = true;
    std::vector<QPointer<QWidget>> heldOff_;
    struct Wait {
        QPointer<QWidget> control;
        std::function<bool()> ready;
    };
    std::vector<Wait> waits_;
    QTimer timer_;
    std::uint32_t announcements_ = 0;
    int sinceAskedMs_ = 0;
};

// A control's text is written only when it changes, so the caret and a
// selection in an edit survive the refreshes.
void SetText(QLineEdit* edit, const std::string& text);
// A check box by a check state: 0 clear, 1 ticked, anything else neither
// (not reported yet, or a value that is neither).
void ShowCheckState(QCheckBox* box, int state);

}  // namespace qx::brisel
