// HubContext: the hub's process-wide objects, made by start-up in a fixed
// order and torn down in reverse at exit, once every thread that uses them
// has been joined. The windows (and the headless main loop) reach the bus
// service, the device list, the conduits, the module manager and the list
// of started programs through it; tests make a fresh one each.
//
// Start-up, in this order: the single-instance lock (a second instance ends
// at once), the developer console, the module manager, the update check
// (which may hand over to the updater and end), then the bus service, its
// "slots" command, the device list, the list of started programs, the
// adapter settings, the null conduit with the transmit path, and the
// USB-CAN, cloud relay and ZT-series conduits. The null conduit is current.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "hub/adapters/adapter_settings.h"
#include "hub/adapters/apox_conduit.h"
#include "hub/adapters/conduit.h"
#include "hub/adapters/hub_transmitter.h"
#include "hub/adapters/zt_series_conduit.h"
#include "hub/bus/console_output.h"
#include "hub/bus/debug_console.h"
#include "hub/bus/device_list.h"
#include "hub/bus/rvc_manager.h"
#include "hub/cloud/cloud_conduit.h"
#include "hub/cloud/cloud_windows.h"
#include "hub/core/adapter_open.h"
#include "hub/core/hub_scheduler.h"
#include "hub/core/module_launch.h"
#include "hub/modules/app_killer.h"
#include "hub/modules/module_manager.h"
#include "hub/script/hub_script_host.h"
#include "hub/script/rvc_datum.h"
#include "platform/clock.h"
#include "platform/ftdi.h"
#include "platform/instance.h"
#include "platform/message_notifier.h"
#include "platform/settings.h"

namespace qx::hub {

// Until the windows exist: boxes go to standard error.
class StderrNotifier final : public qx::platform::MessageNotifier {
  public:
    void ShowMessage(const qx::platform::OkBox& box) override;
};

// Until the windows exist: the relay login is cancelled.
class CancelLoginPrompt final : public CloudLoginPrompt {
  public:
    bool Run(Fields&) override { return false; }
};

class HubContext {
  public:
    struct Options {
        // Null: the user's settings file.
        qx::platform::SettingsStore* settings = nullptr;
        // Today's date and the device list's ages. Null: the system clock.
        const qx::platform::Clock* clock = nullptr;
        // Null: the system's FTDI devices.
        qx::platform::FtdiDriver* ftdi = nullptr;
        // Null: a notifier that writes to standard error.
        qx::platform::MessageNotifier* notifier = nullptr;
        // Null: a prompt that answers Cancel.
        CloudLoginPrompt* loginPrompt = nullptr;
        // The command line after the program's name.
        std::string commandLine;
        // Where the updater lies and where bare program names are looked for
        // after the module folder. Empty: the hub's own folder.
        std::string hubFolder;
        DebugConsole::Options console;
        RVCManager::Options manager;
    };

    enum class Outcome {
        Running,         // the context is made
        AlreadyRunning,  // another instance holds the lock
        HandedOver,      // the updater was started; the hub ends
        Failed,          // the hub cannot run here; the reason has been shown
    };

    // Null unless the outcome is Running.
    static std::unique_ptr<HubContext> Start(Options options, Outcome* outcome);
    // Exit: stops the started programs while a module is registered (the
    // bus service still serving them and the adapter still open while they
    // close), then stops the current conduit ("v." to an open ZT-series
    // port), frees the conduits (joining their threads) and frees the rest
    // in reverse.
    ~HubContext();

    HubContext(const HubContext&) = delete;
    HubContext& operator=(const HubContext&) = delete;

    // Connects the chosen adapter when "ApoxAutoStart" is set: "AdapterType"
    // 1 the USB-CAN conduit, 2 the ZT-series conduit. It becomes current
    // when it opens. True when it did.
    bool AutoConnect();
    // The conduit "AdapterType" names, or null for any other value.
    Conduit* ChosenAdapter();
    // The chosen adapter when "ApoxAutoStart" is set, else null.
    Conduit* StartUpAdapter();
    // The adapter conduits' boxes, held while an open runs beside the window.
    DeferringNotifier& adapterNotifier() { return *adapterNotifier_; }

    Conduit& currentConduit() const { return transmitter_->current(); }
    void SetCurrentConduit(Conduit& conduit) { transmitter_->SetCurrent(conduit); }

    qx::platform::SettingsStore& settings() const { return *settings_; }
    const qx::platform::Clock& clock() const { return *clock_; }
    qx::platform::MessageNotifier& notifier() const { return *notifier_; }
    const std::string& hubFolder() const { return hubFolder_; }
    ConsoleOutput& output() { return output_; }
    DebugConsole& console() { return *console_; }
    ModuleManager& modules() { return *modules_; }
    RVCManager& manager() { return *manager_; }
    DeviceList& deviceList() { return *deviceList_; }
    AppKiller& appKiller() { return *appKiller_; }
    AdapterSettings& adapterSettings() { return *adapterSettings_; }
    HubTransmitter& transmitter() { return *transmitter_; }
    Conduit& nullConduit() { return *nullConduit_; }
    ApoxConduit& apoxConduit() { return *apox_; }
    CloudConduit& cloudConduit() { return *cloud_; }
    ZTSeriesConduit& ztConduit() { return *zt_; }
    // The script variables, fed by the bus service as its script sink.
    DatumList& scriptVariables() { return *scriptVariables_; }
    ScriptEngineHost& scriptHost() { return *scriptHost_; }

    HubScheduler::Parts SchedulerParts();
    ModuleLauncher::Parts LauncherParts();

  private:
    HubContext(Options options, std::unique_ptr<qx::platform::InstanceLock> lock);
    // The update check; true when the updater was started.
    bool HandOverToUpdater();
    void MakeBusObjects(const Options& options);

    StderrNotifier stderrNotifier_;
    CancelLoginPrompt cancelPrompt_;
    qx::platform::SettingsStore* settings_;
    const qx::platform::Clock* clock_;
    qx::platform::MessageNotifier* notifier_;
    std::string commandLine_;
    std::string hubFolder_;

    std::unique_ptr<qx::platform::InstanceLock> instanceLock_;
    ConsoleOutput output_;
    std::unique_ptr<DebugConsole> console_;
    std::unique_ptr<ModuleManager> modules_;
    std::unique_ptr<RVCManager> manager_;
    std::unique_ptr<Command> slotsCommand_;
    std::unique_ptr<DeviceList> deviceList_;
    std::unique_ptr<AppKiller> appKiller_;
    std::unique_ptr<AdapterSettings> adapterSettings_;
    std::unique_ptr<DeferringNotifier> adapterNotifier_;
    std::unique_ptr<Conduit> nullConduit_;
    std::unique_ptr<HubTransmitter> transmitter_;
    std::unique_ptr<ApoxConduit> apox_;
    std::unique_ptr<CloudConduit> cloud_;
    std::unique_ptr<ZTSeriesConduit> zt_;
    std::unique_ptr<DatumList> scriptVariables_;
    std::unique_ptr<HubScriptHost> scriptHost_;
};

// What the main window does of its own when it opens and closes, without
// the window: it makes the "QuickScriptFileName" setting, stores 0 in
// "DebugPortEnabled" (so the console opens on one start only after it was
// set), connects on start-up, and runs the timer's work.
class MainWindowCore {
  public:
    // How the adapter is connected on start-up: at once, or beside the
    // window thread (the window looks for the end with FinishAdapterOpen).
    enum class Connect { Now, Beside };

    MainWindowCore(HubContext& context, DeviceListView* view, Connect connect = Connect::Now);

    HubScheduler& scheduler() { return scheduler_; }
    qx::platform::RegistryString& quickScriptFileName() { return quickScriptFileName_; }
    // The quick-script file: a relative "QuickScriptFileName" (the default
    // "QuickScript.scp") lies in the hub's settings folder, never in
    // whatever folder the hub was started from.
    std::string QuickScriptPath() const;
    bool connectedOnStart() const { return connectedOnStart_; }

    // The Connect commands' opens beside the window thread.
    AdapterOpen& adapterOpen() { return adapterOpen_; }
    // Once an open beside the window has ended: a conduit that opened (not
    // reopened) becomes current; the outcome, with the boxes to show now.
    std::optional<AdapterOpen::Outcome> FinishAdapterOpen();

    // "&Cloud": the relay's current link is opened again; otherwise the
    // relay's link is opened while the working link stays current.
    void ConnectCloud();
    // "&Cloud" opened the relay's link, which is not yet open.
    bool cloudPending() const { return cloudPending_; }
    // Timer: once the relay's link is open, the working link is stopped and
    // the relay becomes current. One that failed leaves the working link as
    // it is; its failure is returned, to be said in a box (the relay not
    // being current, the adapter watch does not say it).
    std::optional<AdapterLostNotice> FinishCloudSwitch();
    // Another Connect command overtakes a relay link still opening: it is
    // stopped.
    void CancelCloudSwitch();

  private:
    HubContext& context_;
    AdapterOpen adapterOpen_;
    bool cloudPending_ = false;
    std::uint32_t cloudLossesAtOpen_ = 0;
    qx::platform::RegistryString quickScriptFileName_;
    std::string settingsFolder_;
    bool connectedOnStart_ = false;
    HubScheduler scheduler_;
};

}  // namespace qx::hub
