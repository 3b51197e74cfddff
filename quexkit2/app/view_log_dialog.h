// "View Log": the program log of Quexkit2, modeless, with the master
// parser's counts of the last few seconds (frames parsed, settings
// changed, settings the running clone still writes). Lines logged before
// the first log window opened are shown when it opens; while no log window
// is open afterwards, lines are dropped.
#pragma once

#include <QTimer>

#include "quexkit2/core/log_holder.h"
#include "toolkit/ui/tool_dialog.h"

class QLineEdit;
class QPlainTextEdit;

namespace qx::quexkit2 {

class ViewLogDialog : public toolkit::QXToolDialog {
  public:
    enum : int { kExit = 2, kLog = 1001, kChanges = 1013, kParsing = 1014, kCloning = 1015 };
    // The log edit holds at most this many characters; the oldest lines go.
    static constexpr std::size_t kLogCharacters = 1000000;

    explicit ViewLogDialog(LogHolder& holder, QWidget* parent = nullptr);
    ~ViewLogDialog() override;

    QPlainTextEdit* log() const { return log_; }
    // Shows the counts now (the timer does so every second).
    void ShowCounts();

  protected:
    void OnInitDialog() override;

  private:
    // The framework's log lines into this window's edit.
    class Sink final : public toolkit::LogSink {
      public:
        void AppendLogLine(const std::string& line) override;
    };

    LogHolder& holder_;
    Sink sink_;
    QPlainTextEdit* log_;
    QLineEdit* parsing_;
    QLineEdit* changes_;
    QLineEdit* cloning_;
    QTimer timer_;
};

}  // namespace qx::quexkit2
