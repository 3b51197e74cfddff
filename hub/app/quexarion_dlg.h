// CQuexarionDlg: the hub's main window. It shows the devices on the bus,
// the modules that apply to the selected device and that device's
// details, and carries the hub's menu. Its 50 ms timer runs the hub's
// periodic work (the scheduler, without Qt) and redraws the device list.
//
// Enter and Esc do not close it: closing ends the hub and stops the
// modules it started, so only the close box and "Exit" do, and both ask
// first while a program the hub started is open.
#pragma once

#include <QPointer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hub/core/hub_context.h"
#include "hub/core/hub_scheduler.h"
#include "hub/core/module_launch.h"
#include "hub/modules/module_ref.h"
#include "platform/ui/resizing_dialog.h"

class QAction;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace qx::hub {

class DeviceListBox;
class ExternalModuleDlg;
class HubDialogs;
class ModuleListBox;
class NetworkStatusDlg;
class ScriptDlg;

class CQuexarionDlg : public platform::CResizingDialog,
                      public DeviceListView,
                      public LaunchWindows {
  public:
    enum ControlId {
        kRunUnlisted = 1002,
        kDetails = 1003,
        kDeviceList = 1004,
        kModuleList = 1005,
        kModulesLabel = 1006,
        kDetailsLabel = 1007,
        kRunSelected = 1008,
    };
    enum Command {
        kUsb = 32771,
        kCloud = 32773,
        kDisconnect = 32774,
        kExit = 32775,
        kAbout = 32776,
        kRunUnlistedModule = 32778,
        kRunSelectedModule = 32779,
        kQuickScript = 32780,
        kNetworkMonitor = 32782,
        kDataRate250 = 32790,
        kDataRate500 = 32791,
        kShowPhantoms = 32795,
        kChangeModuleFolder = 32797,
        kResetFolders = 32801,
        kChangeQuickScriptFile = 32806,
        kSupportLegacyDm1 = 32901,
        kScanNetwork = 32904,
        kTransmitNormally = 32905,
        kTransmitHousekeeping = 32906,
        kTransmitNothing = 32907,
        kAutoUpdate = 32911,
        kUpdateNow = 32912,
        kEchoTransmissions = 32914,
        kSendReboot = 32915,
        kConnectOnStartup = 32918,
        kZtSeries = 32922,
        kFtSeries = 32923,
        kExportDeviceList = 32925,
        kCompareDeviceList = 32926,
        kExternalModules = 32927,
    };
    static constexpr int kTemplateId = 102;
    static constexpr int kTimerMs = 50;
    // "Exit" ends the window with this result.
    static constexpr int kExitResult = -1;

    CQuexarionDlg(HubContext& context, HubDialogs& dialogs, QWidget* parent = nullptr);
    ~CQuexarionDlg() override;

    // True once the window has opened: the timer runs and the adapter was
    // connected when "Connect on Startup" asks for it.
    bool started() const { return core_ != nullptr; }
    // Called once the window has started.
    std::function<void()> onStarted;
    // Also shown each rebuild of the device list (the program prints it).
    void SetDeviceListMirror(DeviceListView* mirror) { mirror_ = mirror; }
    HubScheduler* scheduler() const;

    // ---- menu ----
    QAction* MenuItem(int command) const;
    // Check marks and enabled states, as each menu sets them when it opens.
    void UpdateMenuStates();
    // An adapter's open runs beside the window (the Connect commands wait).
    bool Opening() const;
    // "&Cloud" opened the relay's link, and the working link stays current
    // until it is open.
    bool CloudPending() const { return core_ && core_->cloudPending(); }
    void OnCommand(int command);
    // Ends the hub as the close box does, without asking: a stop signal or
    // a window script's end, where no one is there to answer.
    void CloseUnasked();

    // ---- the timer and the device list ----
    void OnTimer();
    void RebuildDeviceList(const DeviceList::Snapshot& snapshot) override;
    void RedrawDevices(const std::vector<RVCDevice>& devices) override;
    void OnDeviceSelChange();
    // Fills the module list for `device`, or for the selected device when
    // none is given.
    void FillModuleList(const RVCDevice* device);
    // A run request from the device list's menu or the module browser.
    void OnRunModuleMessage(std::uint16_t addresses, const ModuleRef& module);
    void OnDeviceDoubleClick();
    // "Quick Script": the editor on the quick-script file, then its run for
    // the selected device.
    void OnQuickScript();

    // ---- what launches need of the windows ----
    void ShowMessage(const qx::platform::OkBox& box) override;
    std::optional<std::string> ChooseModuleFile(const std::string& filter) override;
    bool ScriptRunning() override;
    void OpenScript(const std::string& path, const std::string& parameters,
                    std::uint8_t target) override;
    void CompareDeviceListFile(const std::string& path) override;
    bool AskYesNo(const std::string& caption, const std::string& text) override;

    DeviceListBox* deviceListBox() const { return devices_; }
    ModuleListBox* moduleListBox() const { return modules_; }
    NetworkStatusDlg* networkStatus() const;
    ExternalModuleDlg* externalModules() const;
    // The one script window, while it exists.
    ScriptDlg* scriptWindow() const;

  protected:
    void OnInitDialog() override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Esc and Enter reach these through the dialog's keys: neither ends
    // the hub.
    void accept() override {}
    void reject() override {}

  private:
    void BuildControls();
    void BuildMenu();
    QMenu* AddMenu(QMenu* parent, const char* title);
    void AddItem(QMenu* menu, int command, const char* text, bool checkable = false);
    void StartCore();
    std::optional<RVCDevice> SelectedDevice() const;
    std::vector<ModuleRef> ApplicableModules(const RVCDevice& device, bool rightClickOnly);
    void ForgetModuleDevice();
    // Whether the programs the hub started may be ended with it: true when
    // none is open or the technician says Yes.
    bool MayEndPrograms();
    // The title, and once a box each, for an adapter lost while it was open
    // and for programs that cannot reach the hub; the server slot's news
    // also goes to standard error.
    void ShowNotices();

    // Commands with more than a line of work.
    void ConnectUsb();
    void ConnectCloud();
    // The cloud's link has opened (or failed) since "&Cloud": the working
    // link is left only now. Timer.
    void FinishCloudSwitch();
    // A Connect command overtakes a cloud link still opening: it is stopped.
    void CancelCloudSwitch();
    // Takes up the end of an open beside the window.
    void FinishAdapterOpen();
    // onStarted, once.
    void ReportStarted();
    void SetDataRate(AdapterSettings::BaudRate rate);
    void OpenExternalModules();
    void OpenNetworkMonitor();
    void SendRebootCommand();
    void ExportDeviceList();
    void ChangeModuleFolder(const std::string& folder);
    void UpdateNow();
    // Starts the updater (once the started programs have ended).
    void StartUpdateNow();
    void ShowAbout();

    HubContext& context_;
    HubDialogs& dialogs_;
    ModuleLauncher launcher_;
    std::unique_ptr<MainWindowCore> core_;

    DeviceListBox* devices_;
    ModuleListBox* modules_;
    QPlainTextEdit* details_;
    QPushButton* runSelected_;
    QTimer* timer_;
    std::map<int, QAction*> items_;

    // The device whose modules the module list shows (default, current);
    // (254, 255), which no device has, while it shows none.
    static constexpr std::pair<std::uint8_t, std::uint8_t> kNoModuleDevice{254, 255};
    std::uint8_t rememberedDefault_ = kNoModuleDevice.first;
    std::uint8_t rememberedCurrent_ = kNoModuleDevice.second;

    DeviceListView* mirror_ = nullptr;
    bool inTimer_ = false;
    bool reportedStarted_ = false;
    bool closeUnasked_ = false;
    // A data-rate change whose reopen is under way: said once it has ended.
    std::optional<AdapterSettings::BaudRate> rateAnnounced_;
    std::uint32_t lossesShown_ = 0;
    std::uint32_t slotTroublesShown_ = 0;
    QString titleShown_;
    QPointer<NetworkStatusDlg> networkStatus_;
    QPointer<ExternalModuleDlg> externalModules_;
    QPointer<ScriptDlg> script_;
};

// The About box (dialog 100).
class CAboutDlg : public QDialog {
  public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace qx::hub
