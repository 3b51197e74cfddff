// CQuexkit2Dlg: Quexkit2's main window. The definition file fills its two
// lists: the report list on the left and the settings list, with the clone
// buttons, on the right; the product identification stands on the bottom
// line. A 50 ms timer resends the settings list's pending writes, one per
// tick, and both lists are redrawn every tenth tick.
#pragma once

#include <QPointer>
#include <QTimer>

#include <memory>
#include <string>

#include "quexkit2/app/view_log_dialog.h"
#include "toolkit/model/target_watch.h"
#include "toolkit/ui/tool_dialog.h"

namespace qx::toolkit {
class DatumBoxReport;
class HubConnection;
class ProductIDParser;
class TextView;
}  // namespace qx::toolkit
class QLineEdit;
class QPushButton;
namespace qx::platform {
class FileChooser;
class WindowPrompter;
}  // namespace qx::platform

namespace qx::quexkit2 {

class DatumBoxWithSCPSupport;
class LogHolder;
class ModuleDefinition;

class CQuexkit2Dlg : public toolkit::QXToolDialog {
  public:
    enum : int {
        kDone = 2,
        kViewLog = 1000,
        kProduct = 1002,
        kCompare = 1003,
        kReportList = 1004,
        kReboot = 1006,
        kSettingsList = 1007,
        kLoad = 1013,
        kSave = 1014,
        kStop = 1015,
    };
    static constexpr const char* kTitle = "Quexkit v4.02.0";
    static constexpr int kTimerMs = 50;
    static constexpr int kRefreshTicks = 10;

    struct Parts {
        qx::platform::WindowPrompter* prompter = nullptr;
        qx::platform::FileChooser* files = nullptr;
        // Where the file's rows live; it outlives the framework's threads.
        ModuleDefinition* definition = nullptr;
        LogHolder* log = nullptr;
        toolkit::ProductIDParser* product = nullptr;  // may be null
        toolkit::HubConnection* hub = nullptr;        // may be null (no delivery to enable)
    };

    CQuexkit2Dlg(Parts parts, std::string path, QWidget* parent = nullptr);
    ~CQuexkit2Dlg() override;

    DatumBoxWithSCPSupport* settings() const { return settings_; }
    toolkit::DatumBoxReport* report() const { return report_; }
    ViewLogDialog* log_window() const { return log_window_; }
    ModuleDefinition* definition() const { return parts_.definition; }
    // False when the definition file could not be loaded (the window ends).
    bool loaded() const { return loaded_; }

    // One timer tick (the timer calls it every 50 ms).
    void OnTimer();
    void OpenViewLog();
    void SendReboot();
    // "Done" and the close box: a compare that waits for the module ends
    // first, so the window's loop can return.
    void reject() override;

  protected:
    void OnInitDialog() override;

  private:
    void ShowQuietTarget();

  private:
    Parts parts_;
    std::string path_;
    bool loaded_ = false;
    int countdown_ = 0;
    QTimer timer_;
    DatumBoxWithSCPSupport* settings_;
    toolkit::DatumBoxReport* report_;
    QLineEdit* product_;
    QPushButton* stop_;
    QPushButton* reboot_;
    std::shared_ptr<toolkit::TextView> product_view_;
    QPointer<ViewLogDialog> log_window_;
    toolkit::TargetQuietWatch quiet_;
    QString title_;  // without the quiet target's or the gone hub's mark
};

}  // namespace qx::quexkit2
