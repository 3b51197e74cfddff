#include "hub/core/hub_context.h"

#include <cstdio>
#include <filesystem>

#include "hub/bus/hub_interfaces.h"
#include "hub/core/hub_startup.h"
#include "platform/process.h"
#include "platform/text.h"

namespace qx::hub {

void StderrNotifier::ShowMessage(const qx::platform::OkBox& box) {
    std::string shown = qx::platform::Cp1252ToUtf8(box.text);
    for (char& c : shown) {
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    std::fprintf(stderr, "Quexarion: %s: %s\n", qx::platform::Cp1252ToUtf8(box.caption).c_str(),
                 shown.c_str());
}

std::unique_ptr<HubContext> HubContext::Start(Options options, Outcome* outcome) {
    // Taken before anything else: a second instance ends at once, silently.
    std::string error;
    auto lock = qx::platform::InstanceLock::TryAcquire("quexarion.lock", &error);
    if (!lock && error.empty()) {
        *outcome = Outcome::AlreadyRunning;
        return nullptr;
    }
    // Not a second instance: the technician must learn why nothing runs,
    // in a box, since no console can be connected yet.
    auto refuse = [&](const std::string& why) {
        const std::string text = "Quexarion cannot start: " + why;
        std::fprintf(stderr, "%s\n", text.c_str());
        if (options.notifier != nullptr) {
            options.notifier->ShowMessage({.caption = "Quexarion", .text = text});
        }
        *outcome = Outcome::Failed;
    };
    if (!lock) {
        refuse(error);
        return nullptr;
    }
    std::unique_ptr<HubContext> context(new HubContext(options, std::move(lock)));
    if (context->HandOverToUpdater()) {
        *outcome = Outcome::HandedOver;
        return nullptr;
    }
    context->MakeBusObjects(options);
    if (const std::string& problem = context->manager().serverSlotProblem(); !problem.empty()) {
        // A hub without its slot lists the bus but serves no module, and
        // every module would blame its target for the silence.
        refuse(problem);
        return nullptr;
    }
    *outcome = Outcome::Running;
    return context;
}

HubContext::HubContext(Options options, std::unique_ptr<qx::platform::InstanceLock> lock)
    : settings_(options.settings ? options.settings : &qx::platform::SettingsStore::User()),
      clock_(options.clock ? options.clock : &qx::platform::SystemClock::Instance()),
      notifier_(options.notifier ? options.notifier : &stderrNotifier_),
      commandLine_(std::move(options.commandLine)),
      hubFolder_(options.hubFolder.empty() ? qx::platform::OwnExecutableDir()
                                           : std::move(options.hubFolder)),
      instanceLock_(std::move(lock)) {
    console_ = std::make_unique<DebugConsole>(*settings_, output_, options.console);
    if (!console_->startError().empty()) {
        // Asked for but not there: say why, or the developer is left guessing.
        std::fprintf(stderr, "Quexarion: no developer console: %s\n",
                     console_->startError().c_str());
    }
    // Said once at start, where the hub's start is watched and on the
    // developer console: a setting that fell back to its default.
    for (const std::string& problem : settings_->Problems()) {
        std::fprintf(stderr, "Quexarion: %s\n", problem.c_str());
        output_.Write(problem + "\r\n");
    }
    modules_ = std::make_unique<ModuleManager>(*settings_, console_.get());
}

bool HubContext::HandOverToUpdater() {
    const int today = qx::platform::TodayAsNumber(clock_->WallSeconds());
    if (!UpdateCheckDue(modules_->autoUpdate().Value(), modules_->lastUpdate().Value(), today,
                        commandLine_)) {
        return false;
    }
    // Only an updater that did start takes over; without one the hub runs
    // and the check comes again at the next start.
    if (!StartUpdater(hubFolder_, kStartupUpdaterArguments, output_).ok) {
        return false;
    }
    modules_->lastUpdate().Set(today);
    return true;
}

void HubContext::MakeBusObjects(const Options& options) {
    manager_ = std::make_unique<RVCManager>(*settings_, output_, options.manager);
    slotsCommand_ = MakeSlotsCommand(*console_, *manager_);
    deviceList_ = std::make_unique<DeviceList>(*manager_, output_, *clock_, console_.get());
    appKiller_ =
        std::make_unique<AppKiller>([this] { return manager_->HasClients(); }, console_.get());
    adapterSettings_ = CreateAdapterSettings(*settings_);
    nullConduit_ = std::make_unique<Conduit>(*manager_, *settings_);
    transmitter_ = std::make_unique<HubTransmitter>(*nullConduit_, output_);
    transmitter_->SetGate(&manager_->gate());
    manager_->SetTransmit(transmitter_.get());
    adapterNotifier_ = std::make_unique<DeferringNotifier>(*notifier_);
    apox_ = std::make_unique<ApoxConduit>(
        *manager_, output_, *adapterNotifier_, *adapterSettings_, *settings_,
        options.ftdi ? *options.ftdi : qx::platform::SystemFtdiDriver());
    cloud_ = std::make_unique<CloudConduit>(
        *manager_, output_, options.loginPrompt ? *options.loginPrompt : cancelPrompt_, *notifier_,
        *settings_);
    zt_ = std::make_unique<ZTSeriesConduit>(*manager_, output_, *adapterNotifier_,
                                            *adapterSettings_, *settings_);
    scriptVariables_ = std::make_unique<DatumList>();
    manager_->AddScriptSink(scriptVariables_.get());
    transmitter_->SetWatch(scriptVariables_.get());
    scriptHost_ = std::make_unique<HubScriptHost>(
        *manager_, *deviceList_, *transmitter_, modules_->moduleFolder(),
        [this] { return &transmitter_->current() != nullConduit_.get(); },
        [this] {
            const Conduit& current = transmitter_->current();
            return HubScriptHost::ConduitMarks{&current, current.GetState() == kConduitOpen,
                                               current.losses()};
        },
        hubFolder_);
}

HubContext::~HubContext() {
    if (manager_) {
        // The started programs close first, while the hub still reads their
        // requests and still has its adapter: their last frames (Brisel's
        // lock, every unregistration) reach the bus.
        appKiller_->KillAll();
        // No module request is taken from here on.
        manager_->StopPoll();
        scriptHost_.reset();

        Conduit& current = transmitter_->current();
        current.Stop();
        transmitter_->SetCurrent(*nullConduit_);
        modules_.reset();

        // Each conduit joins its own threads as it goes. The one that was
        // current goes last: a frame source that picked it before the switch
        // may still be sending through it.
        std::unique_ptr<Conduit> last;
        auto release = [&](auto& conduit) {
            if (conduit.get() == &current) {
                last = std::move(conduit);
            }
            conduit.reset();
        };
        release(apox_);
        release(cloud_);
        release(zt_);
        last.reset();
        manager_->SetTransmit(nullptr);
        transmitter_.reset();
        nullConduit_.reset();
        adapterSettings_.reset();
        appKiller_.reset();
        manager_->RemoveScriptSink(scriptVariables_.get());
        scriptVariables_.reset();
        deviceList_.reset();
        slotsCommand_.reset();
        manager_.reset();
    }
    modules_.reset();
    console_.reset();
    instanceLock_.reset();
}

Conduit* HubContext::ChosenAdapter() {
    switch (adapterSettings_->adapterType.Value()) {
        case AdapterSettings::kUsbCanAdapter:
            return apox_.get();
        case AdapterSettings::kZtSeriesAdapter:
            return zt_.get();
        default:
            return nullptr;
    }
}

Conduit* HubContext::StartUpAdapter() {
    return adapterSettings_->apoxAutoStart.Value() == 0 ? nullptr : ChosenAdapter();
}

bool HubContext::AutoConnect() {
    Conduit* conduit = StartUpAdapter();
    if (conduit == nullptr || !conduit->Open()) {
        return false;
    }
    transmitter_->SetCurrent(*conduit);
    return true;
}

HubScheduler::Parts HubContext::SchedulerParts() {
    return {*manager_, *transmitter_, *deviceList_, *appKiller_, cloud_.get()};
}

ModuleLauncher::Parts HubContext::LauncherParts() {
    return {*modules_, *appKiller_, *transmitter_, output_, hubFolder_};
}

MainWindowCore::MainWindowCore(HubContext& context, DeviceListView* view, Connect connect)
    : context_(context),
      adapterOpen_(context.adapterNotifier()),
      quickScriptFileName_(kHubSettingsSection, "QuickScriptFileName", "QuickScript.scp",
                           context.settings()),
      settingsFolder_(std::filesystem::path(context.settings().path()).parent_path().string()),
      scheduler_(context.SchedulerParts(), view, context.clock()) {
    context.console().enabledSetting().Set(0);
    if (connect == Connect::Now) {
        connectedOnStart_ = context.AutoConnect();
    } else if (Conduit* conduit = context.StartUpAdapter()) {
        adapterOpen_.Start(*conduit, false);
    }
}

std::optional<AdapterOpen::Outcome> MainWindowCore::FinishAdapterOpen() {
    std::optional<AdapterOpen::Outcome> outcome = adapterOpen_.TakeOutcome();
    if (outcome && outcome->opened && !outcome->reopen) {
        context_.SetCurrentConduit(*outcome->conduit);
    }
    return outcome;
}

void MainWindowCore::ConnectCloud() {
    CloudConduit& cloud = context_.cloudConduit();
    if (&context_.currentConduit() == &cloud) {
        cloud.Reopen();
        return;
    }
    // The working link stays in place until the relay's link is open: a
    // cancelled or failed login, or a data stream that never opens, leaves
    // the bus as it was.
    cloudLossesAtOpen_ = cloud.losses();
    cloudPending_ = cloud.Open();
}

std::optional<AdapterLostNotice> MainWindowCore::FinishCloudSwitch() {
    if (!cloudPending_) {
        return std::nullopt;
    }
    CloudConduit& cloud = context_.cloudConduit();
    const ConduitState state = cloud.GetState();
    if (state == kConduitConnecting) {
        return std::nullopt;
    }
    cloudPending_ = false;
    if (state != kConduitOpen) {
        if (cloud.losses() != cloudLossesAtOpen_) {
            return AdapterLostText(cloud.lastLoss());
        }
        return std::nullopt;
    }
    Conduit& previous = context_.currentConduit();
    if (&previous != &cloud) {
        previous.Stop();  // resets the tables: the hub's own records go again
        context_.SetCurrentConduit(cloud);
        context_.manager().InjectHubRecords();
    }
    return std::nullopt;
}

void MainWindowCore::CancelCloudSwitch() {
    if (cloudPending_) {
        cloudPending_ = false;
        context_.cloudConduit().Stop();
    }
}

std::string MainWindowCore::QuickScriptPath() const {
    const std::filesystem::path name(quickScriptFileName_.Value());
    if (name.empty() || name.is_absolute()) {
        return name.string();
    }
    return (std::filesystem::path(settingsFolder_) / name).string();
}

}  // namespace qx::hub
