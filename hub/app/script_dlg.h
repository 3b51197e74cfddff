// ScriptDlg: the modeless window "Executing Script" in which one hub script
// runs. A thin view over ScriptEngine: its 100 ms timer calls Tick, its
// buttons call the engine's, and it shows the engine's log, status, target
// and the rows of the visible variables.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>
#include <string>

#include "hub/app/script_windows.h"
#include "hub/script/script_engine.h"

class QLineEdit;
class QListWidget;
class QPushButton;

namespace qx::hub {

class HubDialogs;

class ScriptDlg : public QDialog, public ScriptUi {
  public:
    enum ControlId {
        kVariables = 206,
        kClose = 1,
        kRunAgain = 208,
        kPath = 201,
        kTarget = 202,
        kAbort = 205,
        kContinue = 203,
        kRetry = 204,
        kSaveLog = 209,
        kPrintLog = 207,
        kStatus = 211,
        kLog = 210,
    };
    static constexpr int kTimerMs = 100;

    // Prints a text; false with the reason on failure. The default writes a
    // private temporary file and hands it to "lp".
    using Printer = std::function<bool(const std::string& text, std::string* error)>;
    static bool PrintWithLp(const std::string& text, std::string* error);

    ScriptDlg(DatumList& variables, ScriptEngineHost& host, const qx::platform::Clock& clock,
              HubDialogs& dialogs, QWidget* parent = nullptr);
    ~ScriptDlg() override;

    // Starts the script and the timer.
    void Start(const std::string& path, const std::string& params, std::uint8_t target);
    void SetPrinter(Printer printer) { printer_ = std::move(printer); }

    ScriptEngine& engine() { return engine_; }
    GraphWindow* graphWindow() const { return graph_.data(); }
    // One tick of the timer, for tests that step it.
    void OnTimer();

    // ---- ScriptUi ----
    void SetStatus(const std::string& text) override;
    void ShowTarget(std::uint8_t target) override;
    void ButtonsChanged() override;
    void LogChanged(std::size_t first) override;
    void LogDropped(std::size_t count) override;
    void ShowMessage(const qx::platform::OkBox& box) override;
    std::optional<std::string> ChooseMenu(const std::string& menuText) override;
    std::optional<std::string> AskForParams(const std::string& params) override;
    std::optional<std::string> ChooseLogFile() override;
    void PrintText(const std::string& text) override;
    void GraphStart(int width, int height) override;
    bool GraphAvailable() override { return !graph_.isNull(); }
    void GraphAddItem(std::uint32_t colour) override;
    void GraphSetItemValue(std::size_t index, std::uint32_t value) override;
    void GraphAdvance() override;
    void GraphEnableClose() override;

  protected:
    // Escape aborts a running script (once the technician says Yes) and
    // closes a finished one.
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void RefreshRows();
    void OnRowSelected();
    void CloseWindow();
    // True when no script runs or the technician lets it be stopped.
    bool MayStopScript();

    HubDialogs& dialogs_;
    ScriptEngine engine_;
    Printer printer_ = &ScriptDlg::PrintWithLp;
    QTimer timer_;
    bool inTick_ = false;
    bool closing_ = false;
    QPointer<GraphWindow> graph_;
    QListWidget* variables_;
    QListWidget* log_;
    QLineEdit* path_;
    QLineEdit* target_;
    QLineEdit* status_;
    QPushButton* close_;
    QPushButton* runAgain_;
    QPushButton* abort_;
    QPushButton* continue_;
    QPushButton* retry_;
};

}  // namespace qx::hub
