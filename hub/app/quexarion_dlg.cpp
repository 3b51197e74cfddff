/*
 * Runs the hub's main window: a device list, a details pane, the modules that apply to the
 * selected device, and a menu whose every item goes through OnCommand. Nothing touches the bus
 * until StartCore, posted from OnInitDialog, creates the MainWindowCore. From then on each timer
 * tick finishes an adapter open or cloud switch that ran beside the window, lets the scheduler
 * follow the link and run its due work, then rebuilds the title. Boxes are posted to the event
 * loop instead of shown inside the tick, and a guard keeps ticks from nesting. Closing asks before
 * ending the programs the hub started, unless it came through CloseUnasked.
 */
#include "hub/app/quexarion_dlg.h"

#include <QCloseEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "hub/app/device_compare_dlg.h"
#include "hub/app/external_module_dlg.h"
#include "hub/app/hub_dialogs.h"
#include "hub/app/list_boxes.h"
#include "hub/app/network_status_dlg.h"
#include "hub/app/quick_script_dlg.h"
#include "hub/app/script_dlg.h"
#include "hub/cloud/relay_login.h"
#include "hub/core/hub_startup.h"
#include "hub/core/reboot_command.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/ui/dialog_units.h"
#include "platform/ui/qt_text.h"
#include "rvc/j1939.h"
#include "rvc/mailslot_protocol.h"

namespace qx::hub {

using qx::platform::StrPrintf;

namespace {

// The title shows major and minor, "Quexarion v2.1"; the build number appears only in the About
// box.
constexpr int kVersionMajor = 2;
constexpr int kVersionMinor = 1;
constexpr int kBuild = 2;

// Filters are description|pattern pairs ending in "||", patterns split by ';', handed as they are
// to the file boxes.
constexpr std::string_view kDeviceListFilter = "Device Lists (*.qxdl)|*.qxdl|All Files (*.*)|*.*||";
constexpr std::string_view kScriptFilter =
    "Scripts (*.scr,*.scp)|*.scr;*.scp|All Files (*.*)|*.*||";

// The window's icon: the hub's white node among coloured ones.
QIcon HubIcon() {
    // Four 13 px circles, one per quarter of a 32 px square, each filled with its address's
    // colour; the hub's sits bottom right.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1.5));
    painter.setBrush(AddressColor(0x42));
    painter.drawEllipse(QRectF(2, 2, 13, 13));
    painter.setBrush(AddressColor(0x48));
    painter.drawEllipse(QRectF(17, 2, 13, 13));
    painter.setBrush(AddressColor(0x8C));
    painter.drawEllipse(QRectF(2, 17, 13, 13));
    painter.setBrush(AddressColor(j1939::kHubAddress));
    painter.drawEllipse(QRectF(17, 17, 13, 13));
    painter.end();
    return QIcon(pixmap);
}

// Whole seconds: integer division drops any remainder of the bound in milliseconds.
const std::string kLoggingInTitle =
    StrPrintf("Logging in to Cirrovane (at most %ld s)", RelayLoginTransfer::kTotalMs / 1000);

bool IsOpenOrConnecting(ConduitState state) {
    // Gives the checked state of the Connect items: a conduit still connecting already shows as
    // connected.
    return state == kConduitOpen || state == kConduitConnecting;
}

QString MainTitle() {
    return platform::ToQString(StrPrintf("Quexarion v%d.%d", kVersionMajor, kVersionMinor));
}

// A data rate as its menu item names it.
std::string DataRateName(AdapterSettings::BaudRate rate) {
    // Any rate other than 500k is named as 250 kbps; menu items, the question and the boxes all
    // take their names from here.
    return rate == AdapterSettings::kRate500k ? "500 kbps J1939 \"Green Plug\"" : "250 kbps RV-C";
}

// The start of a question before the programs the hub started are ended.
std::string EndsProgramsText(const std::string& what, const std::vector<std::string>& open) {
    // Each program goes on its own indented line, named through ShownProgramName, with CRLF line
    // ends.
    std::string text = what + " ends these programs, whatever they are doing:\r\n";
    for (const std::string& name : open) {
        text += "    " + ShownProgramName(name) + "\r\n";
    }
    return text;
}

bool CanOpen(ConduitState state) {
    // A connecting conduit cannot be opened again; an open one can, which reopens it.
    return state == kConduitClosed || state == kConduitOpen || state == kConduitFailed;
}

std::int32_t Toggled(std::int32_t value) {
    // Any nonzero value counts as on: 0 gives 1, while 1 or 2 give 0.
    return value == 0 ? 1 : 0;
}

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About Quexarion"));
    setFixedSize(platform::DluSize(235, 70));
    auto* version = platform::PlaceControl(this, new QLineEdit, 1002, 40, 10, 188, 13);
    version->setText(platform::ToQString(
        StrPrintf("Quexarion v%d.%d b%d", kVersionMajor, kVersionMinor, kBuild)));
    // Read-only fields let the version be selected and copied but not changed.
    version->setReadOnly(true);
    auto* second = platform::PlaceControl(this, new QLineEdit, 1000, 40, 28, 188, 13);
    second->setText(QStringLiteral("RV-C network hub for service technicians"));
    second->setReadOnly(true);
    auto* icon = platform::PlaceControl(this, new QLabel, 0, 10, 10, 20, 20);
    icon->setPixmap(HubIcon().pixmap(32, 32));
    auto* ok =
        platform::PlaceControl(this, new QPushButton(QStringLiteral("OK")), 1, 178, 49, 50, 14);
    // OK is the default button, so Enter closes the box.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

// launcher_ gets this window as the host of its boxes, file choices and scripts.
CQuexarionDlg::CQuexarionDlg(HubContext& context, HubDialogs& dialogs, QWidget* parent)
    : platform::CResizingDialog(kTemplateId, parent, context.settings()),
      context_(context),
      dialogs_(dialogs),
      launcher_(context.LauncherParts(), *this) {
    SetTemplateSize(490, 292);
    // The main window always opens at its template size.
    SetRememberSize(false);
    // Controls and menu are placed before the anchors, which name controls by their ids.
    BuildControls();
    BuildMenu();
    AddAnchor(kModulesLabel, kMoveRight);
    AddAnchor(kDetailsLabel, kMoveRight);
    AddAnchor(kDetails, kMoveRight);
    AddAnchor(kModuleList, kMoveRight | kStretchDown);
    AddAnchor(kRunUnlisted, kMoveRight | kMoveDown);
    AddAnchor(kRunSelected, kMoveRight);
    AddAnchor(kDeviceList, kStretchRight | kStretchDown);
    setWindowIcon(HubIcon());
    setWindowTitle(QStringLiteral("Quexarion"));

    // Created here but started only by StartCore.
    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, [this] { OnTimer(); });
}

CQuexarionDlg::~CQuexarionDlg() {
    // Stopped first so no tick runs while the window is torn down.
    timer_->stop();
    // A stop running in the background may still post to this window.
    context_.appKiller().WaitForBackground();
    // The other windows read the core: they go first.
    delete networkStatus_.data();
    delete externalModules_.data();
    // The core goes last, after the windows that read it.
    core_.reset();
}

void CQuexarionDlg::BuildControls() {
    QWidget* area = client();
    devices_ = platform::PlaceControl(area, new DeviceListBox, kDeviceList, 7, 7, 316, 278);
    platform::PlaceControl(area, new QLabel(QStringLiteral("Details")), kDetailsLabel, 330, 7, 153,
                           9);
    details_ = platform::PlaceControl(area, new QPlainTextEdit, kDetails, 330, 17, 153, 72);
    details_->setReadOnly(true);
    // Its notes are sentences: wrapped, never cut at the pane's edge.
    details_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    runSelected_ =
        platform::PlaceControl(area, new QPushButton(QStringLiteral("Run Selected Module")),
                               kRunSelected, 330, 94, 153, 15);
    platform::PlaceControl(area, new QLabel(QStringLiteral("Available Modules")), kModulesLabel,
                           330, 114, 153, 9);
    modules_ = platform::PlaceControl(area, new ModuleListBox, kModuleList, 330, 124, 153, 141);
    auto* runUnlisted =
        platform::PlaceControl(area, new QPushButton(QStringLiteral("Run Module Not Listed Here")),
                               kRunUnlisted, 330, 270, 153, 15);
    // Enter must never press a button by itself.
    runSelected_->setAutoDefault(false);
    runUnlisted->setAutoDefault(false);
    // Run Selected Module stays off until a module list is filled.
    runSelected_->setEnabled(false);

    connect(runSelected_, &QPushButton::clicked, this, [this] { OnCommand(kRunSelectedModule); });
    connect(runUnlisted, &QPushButton::clicked, this, [this] { OnCommand(kRunUnlistedModule); });
    // A selection change refreshes details and modules; a double-click runs the device's default
    // modules.
    connect(devices_, &QListWidget::itemSelectionChanged, this, [this] { OnDeviceSelChange(); });
    connect(devices_, &QListWidget::itemDoubleClicked, this, [this] { OnDeviceDoubleClick(); });
    // The right-click menu offers only modules marked for it; the module list box shows all that
    // apply.
    devices_->rightClickModules = [this](const RVCDevice& device) {
        return ApplicableModules(device, true);
    };
    devices_->runModule = [this](std::uint16_t addresses, ModuleRef module) {
        OnRunModuleMessage(addresses, module);
    };
    // A double-click or "Run Module" in the module list runs the same command as the button.
    modules_->runSelected = [this] { OnCommand(kRunSelectedModule); };
}

QMenu* CQuexarionDlg::AddMenu(QMenu* parent, const char* title) {
    // Every submenu refreshes all item states just before it shows, so they follow settings
    // changed since.
    QMenu* menu = parent->addMenu(QString::fromLatin1(title));
    connect(menu, &QMenu::aboutToShow, this, [this] { UpdateMenuStates(); });
    return menu;
}

void CQuexarionDlg::AddItem(QMenu* menu, int command, const char* text, bool checkable) {
    // Every item is kept in items_ by its command; UpdateMenuStates looks each up with at(), which
    // throws for a command never added, so each command it sets needs an item here. A second item
    // with the same command replaces the first in the map.
    QAction* item = menu->addAction(QString::fromLatin1(text));
    item->setData(command);
    item->setCheckable(checkable);
    connect(item, &QAction::triggered, this, [this, command] { OnCommand(command); });
    items_[command] = item;
}

void CQuexarionDlg::BuildMenu() {
    auto* bar = new QMenuBar(this);
    // Top-level menus refresh the same way as submenus.
    auto top = [&](const char* title) {
        QMenu* menu = bar->addMenu(QString::fromLatin1(title));
        connect(menu, &QMenu::aboutToShow, this, [this] { UpdateMenuStates(); });
        return menu;
    };
    QMenu* connection = top("&Connect");
    AddItem(connection, kUsb, "&USB", true);
    AddItem(connection, kCloud, "&Cloud", true);
    AddItem(connection, kDisconnect, "&Disconnect");
    AddItem(connection, kExit, "E&xit");

    QMenu* modules = top("Modules");
    AddItem(modules, kRunUnlistedModule, "Run Unlisted Module");
    AddItem(modules, kRunSelectedModule, "Run Selected Module");
    AddItem(modules, kExternalModules, "Open External Module Folder");
    AddItem(modules, kQuickScript, "Quick Script");
    AddItem(modules, kNetworkMonitor, "Network Monitor");
    AddItem(modules, kSendReboot, "Send Reboot Command");
    QMenu* lists = AddMenu(modules, "Device Lists");
    AddItem(lists, kExportDeviceList, "Export");
    AddItem(lists, kCompareDeviceList, "Compare");

    QMenu* options = top("Options");
    QMenu* updates = AddMenu(options, "Updates");
    AddItem(updates, kAutoUpdate, "Auto Update On Startup", true);
    AddItem(updates, kUpdateNow, "Update Now");
    QMenu* connectionOptions = AddMenu(options, "Connection Options");
    AddItem(connectionOptions, kConnectOnStartup, "Connect on Startup", true);
    QMenu* adapterType = AddMenu(connectionOptions, "USB Adapter Type");
    AddItem(adapterType, kFtSeries, "FT Series", true);
    AddItem(adapterType, kZtSeries, "ZT Series", true);
    QMenu* dataRate = AddMenu(connectionOptions, "Data Rate");
    // Naming the rates through DataRateName keeps menu, question and boxes in agreement.
    AddItem(dataRate, kDataRate250, DataRateName(AdapterSettings::kRate250k).c_str(), true);
    AddItem(dataRate, kDataRate500, DataRateName(AdapterSettings::kRate500k).c_str(), true);
    QMenu* advanced = AddMenu(options, "Advanced Options");
    AddItem(advanced, kScanNetwork, "Scan Network", true);
    advanced->addSeparator();
    AddItem(advanced, kChangeModuleFolder, "Change Module Base Folder");
    AddItem(advanced, kResetFolders, "Reset Folders to Defaults");
    AddItem(advanced, kChangeQuickScriptFile, "Change QuickScript File");
    advanced->addSeparator();
    QMenu* mute = AddMenu(advanced, "Mute Mode");
    AddItem(mute, kTransmitNormally, "Transmit Normally", true);
    AddItem(mute, kTransmitHousekeeping, "Transmit Housekeeping Messages Only", true);
    AddItem(mute, kTransmitNothing, "Transmit Nothing", true);
    AddItem(advanced, kEchoTransmissions, "Echo Tool Transmissions to Modules", true);
    AddItem(advanced, kSupportLegacyDm1, "Support Legacy DM1s", true);
    AddItem(advanced, kShowPhantoms, "Show Phantom Devices", true);
    AddItem(options, kAbout, "&About");

    SetMenuBar(bar);
    // Gives the items their states before any menu has shown.
    UpdateMenuStates();
}

QAction* CQuexarionDlg::MenuItem(int command) const {
    const auto item = items_.find(command);
    // Null for a command that has no item.
    return item != items_.end() ? item->second : nullptr;
}

void CQuexarionDlg::UpdateMenuStates() {
    // Enables and checks every item from the current settings and conduit states; runs at start-up
    // and before any menu shows.
    RVCManager& manager = context_.manager();
    AdapterSettings& adapter = context_.adapterSettings();
    const ConduitState usb = context_.apoxConduit().GetState();
    const ConduitState zt = context_.ztConduit().GetState();
    const ConduitState cloud = context_.cloudConduit().GetState();
    auto set = [this](int command, bool enabled, bool checked) {
        QAction* item = items_.at(command);
        item->setEnabled(enabled);
        if (item->isCheckable()) {
            item->setChecked(checked);
        }
    };
    // While an adapter opens beside the window, no other Connect command
    // touches the adapters: each waits until the open has ended.
    const bool opening = Opening();
    set(kUsb, !opening && (CanOpen(usb) || CanOpen(zt)),
        IsOpenOrConnecting(usb) || IsOpenOrConnecting(zt));
    set(kCloud, !opening && CanOpen(cloud), IsOpenOrConnecting(cloud));
    set(kDisconnect, !opening && &context_.currentConduit() != &context_.nullConduit(), false);
    set(kAutoUpdate, true, context_.modules().autoUpdate().Value() != 0);
    set(kConnectOnStartup, true, adapter.apoxAutoStart.Value() == 1);
    set(kFtSeries, true, adapter.adapterType.Value() == AdapterSettings::kUsbCanAdapter);
    set(kZtSeries, true, adapter.adapterType.Value() == AdapterSettings::kZtSeriesAdapter);
    set(kDataRate250, !opening, adapter.apoxBaudRate.Value() == AdapterSettings::kRate250k);
    set(kDataRate500, !opening, adapter.apoxBaudRate.Value() == AdapterSettings::kRate500k);
    set(kScanNetwork, true, manager.NetworkScan() != 0);
    set(kTransmitNormally, true, manager.MuteMode() == Mute::kTransmitNormally);
    set(kTransmitHousekeeping, true, manager.MuteMode() == Mute::kHousekeepingOnly);
    set(kTransmitNothing, true, manager.MuteMode() == Mute::kTransmitNothing);
    set(kEchoTransmissions, true, context_.currentConduit().echoSetting().Value() != 0);
    set(kSupportLegacyDm1, true, manager.supportLegacyDM1().Value() == 1);
    set(kShowPhantoms, true, manager.showPhantoms().Value() == 1);
    set(kQuickScript, true, false);
}

// ---- opening ----

void CQuexarionDlg::OnInitDialog() {
    // The base class's initialisation runs first.
    platform::CResizingDialog::OnInitDialog();
    setWindowTitle(MainTitle());
    details_->clear();
    // With no device remembered, the first selection always fills the module list.
    ForgetModuleDevice();
    // Once the window shows: connecting on start-up may put up a box.
    QTimer::singleShot(0, this, [this] { StartCore(); });
}

void CQuexarionDlg::StartCore() {
    // Runs once; later calls change nothing.
    if (core_) {
        return;
    }
    // The timer runs before the core exists, but OnTimer skips ticks until core_ is set.
    timer_->start(kTimerMs);
    // The start-up connect runs beside the window; the timer's tick takes up its end.
    core_ = std::make_unique<MainWindowCore>(context_, this, MainWindowCore::Connect::Beside);
    // File boxes begin in the module folder.
    dialogs_.SetStartFolder(context_.modules().moduleFolder().Value());
    activateWindow();
    // Started once the start-up connect has ended, as when it ran in line.
    if (!Opening()) {
        // Otherwise FinishAdapterOpen reports it once the open ends.
        ReportStarted();
    }
}

void CQuexarionDlg::ReportStarted() {
    // onStarted runs at most once, whichever path reaches here first.
    if (reportedStarted_) {
        return;
    }
    reportedStarted_ = true;
    if (onStarted) {
        onStarted();
    }
}

bool CQuexarionDlg::Opening() const {
    // Only while a core exists and its adapter open is still running.
    return core_ && core_->adapterOpen().running();
}

void CQuexarionDlg::FinishAdapterOpen() {
    std::optional<AdapterOpen::Outcome> outcome = core_->FinishAdapterOpen();
    // An empty answer leaves everything, rateAnnounced_ included, for a later tick.
    if (!outcome) {
        return;
    }
    // The boxes of the open, now that it is known how it ended: each from
    // the event loop, as the timer's other notices.
    if (rateAnnounced_ && outcome->opened && outcome->conduit == &context_.apoxConduit()) {
        // The rate box is added only when the reopen SetDataRate started on the USB-CAN adapter
        // succeeded; otherwise only the open's own boxes show.
        outcome->boxes.push_back(
            {.caption = "Data Rate",
             .text = "The adapter runs at " + DataRateName(*rateAnnounced_) + " now."});
    }
    // Cleared on any outcome, so a later Connect is not announced as a rate change.
    rateAnnounced_.reset();
    for (qx::platform::OkBox& box : outcome->boxes) {
        // Each box is moved into its own posted call and shown after the tick has returned.
        QTimer::singleShot(0, this,
                           [this, shown = std::move(box)] { dialogs_.ShowMessage(shown); });
    }
    // An open that ended also ends the wait for start-up.
    ReportStarted();
}

NetworkStatusDlg* CQuexarionDlg::networkStatus() const {
    return networkStatus_.data();
}

ExternalModuleDlg* CQuexarionDlg::externalModules() const {
    return externalModules_.data();
}

HubScheduler* CQuexarionDlg::scheduler() const {
    // Null until StartCore has made the core.
    return core_ ? &core_->scheduler() : nullptr;
}

void CQuexarionDlg::OnTimer() {
    // A box shown from the timer's work (a relay error) runs its own event
    // loop, in which this timer fires again: the work never overlaps itself.
    if (!core_ || inTimer_) {
        return;
    }
    // Set for the whole tick; a nested tick from a box's loop returns at the guard above.
    inTimer_ = true;
    // Opens and the cloud switch finish first, so FollowLink and RunDue see the link they left.
    FinishAdapterOpen();
    FinishCloudSwitch();
    // An open or a switch that ended beside the window changed the link:
    // the modules and the title learn it now, not at the next step.
    core_->scheduler().FollowLink();
    core_->scheduler().RunDue();
    // Last, so the title says what this tick did.
    ShowNotices();
    inTimer_ = false;
}

void CQuexarionDlg::ShowNotices() {
    // Builds the title from the base title plus one " - " part per pending notice in a fixed
    // order, prints the scheduler's news to standard error, and posts boxes only for notices not
    // yet shown.
    HubScheduler& scheduler = core_->scheduler();
    QString title = MainTitle();
    if (Opening()) {
        // A running adapter open is named before a pending cloud switch, and only one of them
        // shows.
        title += QStringLiteral(" - Connecting to the adapter...");
    } else if (CloudPending() && !context_.cloudConduit().loggingIn()) {
        // The login says itself below, with its bound.
        title += QStringLiteral(" - Connecting to Cirrovane...");
    }
    if (const std::optional<AdapterLostNotice>& lost = scheduler.adapterLost()) {
        title += QStringLiteral(" - ") + platform::ToQString(lost->status);
    }
    if (const std::optional<SlotTroubleNotice>& trouble = scheduler.slotTrouble()) {
        title += QStringLiteral(" - ") + platform::ToQString(trouble->status);
    }
    if (const std::optional<std::string>& unsent = scheduler.unsentFrames()) {
        title += QStringLiteral(" - ") + platform::ToQString(*unsent);
    }
    if (const std::optional<std::string>& refused = scheduler.refusedInput()) {
        title += QStringLiteral(" - ") + platform::ToQString(*refused);
    }
    for (const std::string& drops : scheduler.slotDropStatus()) {
        title += QStringLiteral(" - ") + platform::ToQString(drops);
    }
    const RVCManager& manager = context_.manager();
    // The hub state's words come from the bus link and the mute mode.
    rvc::HubState state{manager.BusLink(), static_cast<rvc::HubMute>(manager.MuteMode())};
    if (context_.cloudConduit().loggingIn()) {
        // Not connected yet, but on the way: the login's answer may take
        // its whole bound.
        state.link = rvc::HubLink::kOnBus;
        title += QStringLiteral(" - ") + platform::ToQString(kLoggingInTitle);
    }
    if (const std::string said = HubStateTitle(state); !said.empty()) {
        title += QStringLiteral(" - ") + platform::ToQString(said);
    }
    // Without the scan the list shows only what the nodes send unasked.
    if (manager.NetworkScan() == 0) {
        title += QStringLiteral(" - Scan Network off: no node is polled");
    }
    // The title is set only when it changed, not on every tick.
    if (title != titleShown_) {
        titleShown_ = title;
        setWindowTitle(title);
    }
    // Unsent, slot and adapter news are printed in that order, each line prefixed "Quexarion: "
    // and turned from Windows-1252 into UTF-8 for the terminal.
    std::vector<std::string> news = scheduler.TakeUnsentNews();
    for (std::string& line : scheduler.TakeSlotNews()) {
        news.push_back(std::move(line));
    }
    for (std::string& line : scheduler.TakeAdapterNews()) {
        news.push_back(std::move(line));
    }
    for (const std::string& line : news) {
        std::fprintf(stderr, "Quexarion: %s\n", platform::Cp1252ToUtf8(line).c_str());
        std::fflush(stderr);
    }
    // Boxes from the event loop: they wait for the technician, the timer's
    // work does not.
    if (scheduler.adapterLossCount() != lossesShown_) {
        // Counting rather than testing the notice boxes a lasting notice once, and boxes again for
        // a new loss while it stands, e.g. the count going from 1 to 2.
        lossesShown_ = scheduler.adapterLossCount();
        if (const std::optional<AdapterLostNotice>& lost = scheduler.adapterLost()) {
            QTimer::singleShot(0, this, [this, notice = *lost] {
                dialogs_.ShowMessage({.caption = notice.caption, .text = notice.box});
            });
        }
    }
    // Drop boxes are taken from the scheduler, so each shows once.
    for (std::string& box : scheduler.TakeSlotDropBoxes()) {
        QTimer::singleShot(0, this, [this, text = std::move(box)] {
            dialogs_.ShowMessage({.caption = "Quexarion", .text = text});
        });
    }
    if (scheduler.slotTroubleCount() != slotTroublesShown_) {
        // Slot trouble follows the same counting rule as adapter losses.
        slotTroublesShown_ = scheduler.slotTroubleCount();
        if (const std::optional<SlotTroubleNotice>& trouble = scheduler.slotTrouble()) {
            QTimer::singleShot(0, this, [this, text = trouble->box] {
                dialogs_.ShowMessage({.caption = "Quexarion", .text = text});
            });
        }
    }
}

// ---- closing ----

void CQuexarionDlg::keyPressEvent(QKeyEvent* event) {
    // Esc and Enter are swallowed: in a dialog, Esc would reject the main window and Enter could
    // press a default button.
    switch (event->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Enter:
        case Qt::Key_Return:
            event->accept();
            return;
        default:
            platform::CResizingDialog::keyPressEvent(event);
    }
}

void CQuexarionDlg::closeEvent(QCloseEvent* event) {
    // A window already hidden by done() closes without asking, so the question comes at most once
    // per close.
    if (isVisible()) {
        if (!closeUnasked_ && !MayEndPrograms()) {
            event->ignore();
            return;
        }
        // done() hides the window and emits finished, which main connects to quitting the
        // application.
        platform::CResizingDialog::done(QDialog::Rejected);
    }
    event->accept();
}

void CQuexarionDlg::CloseUnasked() {
    // The flag skips the question about ending programs; main calls this for the stop signals.
    closeUnasked_ = true;
    close();
}

bool CQuexarionDlg::MayEndPrograms() {
    // With no programs to end, the close goes ahead without a question.
    const std::vector<std::string> open = context_.appKiller().ToStop();
    return open.empty() || dialogs_.AskYesNo("Exit", EndsProgramsText("Closing Quexarion", open) +
                                                         "End them and close Quexarion?");
}

// ---- the device list ----

std::optional<RVCDevice> CQuexarionDlg::SelectedDevice() const {
    return devices_->SelectedDevice();
}

void CQuexarionDlg::RebuildDeviceList(const DeviceList::Snapshot& snapshot) {
    // Phantom devices show for any nonzero setting; Rebuild selects the former device again.
    devices_->Rebuild(snapshot.devices, context_.manager().showPhantoms().Value() != 0);
    // Selecting by program announces nothing.
    OnDeviceSelChange();
    // The mirror, when set, gets the same snapshot as the list.
    if (mirror_ != nullptr) {
        mirror_->RebuildDeviceList(snapshot);
    }
}

void CQuexarionDlg::RedrawDevices(const std::vector<RVCDevice>& devices) {
    // Only the rows of changed devices are redrawn; selection and modules stay.
    devices_->UpdateStatus(devices);
}

void CQuexarionDlg::OnDeviceSelChange() {
    const std::optional<RVCDevice> device = SelectedDevice();
    // No device: nothing is selected, or the selected one has left and is awaited.
    if (!device) {
        details_->clear();
        if (const auto awaited = devices_->awaited()) {
            // Run Selected Module is off for a reason the technician can read.
            details_->setPlainText(platform::ToQtLines(
                StrPrintf("The selected device (Source Address %.3d) has left the list.\r\n"
                          "It is selected again when it is back.",
                          awaited->second)));
        }
        modules_->clear();
        runSelected_->setEnabled(false);
        // The list now shows no device's modules: selecting the same device
        // again must fill it anew.
        ForgetModuleDevice();
        return;
    }
    // The node fields come from a snapshot of this moment.
    const DeviceList::Snapshot snapshot = context_.deviceList().TakeSnapshot();
    const RVCNode& node = snapshot.NodeFor(device->sourceAddress);
    std::string text;
    // %.3d pads to three digits: address 7 reads "007".
    text += StrPrintf("Source Address : %.3d\r\n", device->sourceAddress);
    text += StrPrintf("Default Source Address : %.3d\r\n", device->defaultSourceAddress);
    text += "Make : " + node.make + "\r\n";
    text += "Model : " + node.model + "\r\n";
    text += "Serial Number : " + node.serialNumber + "\r\n";
    text += "ID Number : " + node.unitNumber + "\r\n";
    details_->setPlainText(platform::ToQtLines(text));
    // Refills only for a different (default, current) pair, so a rebuild or reselection of the
    // same device keeps the module list and its selection.
    if (device->defaultSourceAddress != rememberedDefault_ ||
        device->sourceAddress != rememberedCurrent_) {
        FillModuleList(&*device);
    }
}

std::vector<ModuleRef> CQuexarionDlg::ApplicableModules(const RVCDevice& device,
                                                        bool rightClickOnly) {
    // Each ref carries the shared list it came from with its index into it.
    const std::shared_ptr<const ModuleList> entries = context_.modules().Entries();
    // The device and a device-list snapshot are combined once and tested against every entry.
    const ModuleDevice tested = ModuleDeviceOf(device, context_.deviceList().TakeSnapshot());
    std::vector<ModuleRef> applicable;
    for (std::size_t i = 0; i < entries->size(); ++i) {
        const Module& entry = (*entries)[i];
        // For the right-click menu an entry must also be marked onRightClick.
        if ((!rightClickOnly || entry.onRightClick) && entry.AppliesTo(tested)) {
            applicable.push_back({entries, i});
        }
    }
    return applicable;
}

void CQuexarionDlg::ForgetModuleDevice() {
    // The kNoModuleDevice pair stands for no device, so any real device counts as different.
    rememberedDefault_ = kNoModuleDevice.first;
    rememberedCurrent_ = kNoModuleDevice.second;
}

void CQuexarionDlg::FillModuleList(const RVCDevice* device) {
    modules_->clear();
    std::optional<RVCDevice> selected;
    // A null device means the current selection; with none, the list stays cleared and the button
    // and remembered pair keep their state.
    if (device == nullptr) {
        selected = SelectedDevice();
        if (!selected) {
            return;
        }
        device = &*selected;
    }
    for (const ModuleRef& module : ApplicableModules(*device, false)) {
        modules_->AddModule(module);
    }
    // The first module is preselected, so Run Selected Module works without a click.
    if (modules_->count() > 0) {
        modules_->setCurrentRow(0);
    }
    runSelected_->setEnabled(modules_->count() > 0);
    // The pair is remembered only after a fill, so OnDeviceSelChange skips refills for the same
    // device.
    rememberedDefault_ = device->defaultSourceAddress;
    rememberedCurrent_ = device->sourceAddress;
}

void CQuexarionDlg::OnDeviceDoubleClick() {
    if (const std::optional<RVCDevice> device = SelectedDevice()) {
        // A double-click without a selection does nothing.
        launcher_.RunDefaultModules(*device, context_.deviceList().TakeSnapshot());
    }
}

void CQuexarionDlg::OnRunModuleMessage(std::uint16_t addresses, const ModuleRef& module) {
    const Module* entry = module.get();
    // A ref that no longer names an entry runs nothing.
    if (entry == nullptr) {
        return;
    }
    const std::optional<RVCDevice> selected = SelectedDevice();
    // DeviceForRunRequest picks the device from the packed addresses, the selection and the
    // snapshot's devices; with no answer the entry runs without a device.
    const std::optional<RVCDevice> device = ModuleLauncher::DeviceForRunRequest(
        addresses, selected ? &*selected : nullptr, context_.deviceList().TakeSnapshot().devices);
    launcher_.RunModuleEntry(*entry, device ? &*device : nullptr);
}

// ---- what launches need ----

void CQuexarionDlg::ShowMessage(const qx::platform::OkBox& box) {
    // ShowMessage, ChooseModuleFile and AskYesNo serve launcher_ and go through the shared
    // HubDialogs.
    dialogs_.ShowMessage(box);
}

std::optional<std::string> CQuexarionDlg::ChooseModuleFile(const std::string& filter) {
    return dialogs_.OpenFile(QStringLiteral("Run Module"), filter, {},
                             HubDialogs::FileMode::Existing);
}

bool CQuexarionDlg::AskYesNo(const std::string& caption, const std::string& text) {
    return dialogs_.AskYesNo(caption, text);
}

bool CQuexarionDlg::ScriptRunning() {
    // True while script_ still holds a window.
    return !script_.isNull();
}

void CQuexarionDlg::OpenScript(const std::string& path, const std::string& parameters,
                               std::uint8_t target) {
    // Each call makes a new window; script_ then names only the latest one.
    auto* window = new ScriptDlg(context_.scriptVariables(), context_.scriptHost(),
                                 qx::platform::SystemClock::Instance(), dialogs_, this);
    script_ = window;
    window->Start(path, parameters, target);
    window->show();
}

ScriptDlg* CQuexarionDlg::scriptWindow() const {
    return script_.data();
}

void CQuexarionDlg::OnQuickScript() {
    if (!core_) {
        return;
    }
    const std::optional<RVCDevice> device = SelectedDevice();
    // 255 is passed when no device is selected.
    const std::uint8_t target = device ? device->sourceAddress : 255;
    const std::string file = core_->QuickScriptPath();
    QuickScriptDlg editor(file, dialogs_, this);
    // The file runs only when the editor is accepted, with no parameters.
    if (dialogs_.RunModal(editor) == QDialog::Accepted) {
        launcher_.RunScript(file, std::string(), target);
    }
}

void CQuexarionDlg::CompareDeviceListFile(const std::string& path) {
    const std::string report = context_.deviceList().CompareFile(path, dialogs_);
    if (report.empty()) {
        return;  // the file could not be read, and a box has said so
    }
    DeviceCompareDlg window(report, this);
    dialogs_.RunModal(window);
}

// ---- commands ----

void CQuexarionDlg::OnCommand(int command) {
    RVCManager& manager = context_.manager();
    AdapterSettings& adapter = context_.adapterSettings();
    ModuleManager& modules = context_.modules();
    switch (command) {
        // Connect, Disconnect and the data rates are refused while the open runs, even from
        // callers that do not go through the greyed menu.
        case kUsb:
        case kCloud:
        case kDisconnect:
        case kDataRate250:
        case kDataRate500:
            // The adapter's open is still under way beside the window.
            if (Opening()) {
                return;
            }
            break;
        default:
            break;
    }
    switch (command) {
        case kUsb:
            ConnectUsb();
            break;
        case kCloud:
            ConnectCloud();
            break;
        case kDisconnect:
            // A pending cloud switch is dropped first, then the current conduit stops and the null
            // conduit becomes current.
            CancelCloudSwitch();
            context_.currentConduit().Stop();
            context_.SetCurrentConduit(context_.nullConduit());
            break;
        case kExit:
            if (MayEndPrograms()) {
                // done() hides the window, so the closeEvent that follows does not ask again.
                platform::CResizingDialog::done(kExitResult);
            }
            break;
        case kRunUnlistedModule: {
            const std::optional<RVCDevice> device = SelectedDevice();
            // Without a selected device the launcher gets a null device.
            launcher_.RunUnlistedModule(device ? &*device : nullptr);
            break;
        }
        case kRunSelectedModule: {
            const std::optional<RVCDevice> device = SelectedDevice();
            const ModuleRef module = modules_->SelectedModule();
            // module.get() is null when no module is selected.
            launcher_.RunSelectedModule(device ? &*device : nullptr, module.get());
            break;
        }
        case kExternalModules:
            OpenExternalModules();
            break;
        case kNetworkMonitor:
            OpenNetworkMonitor();
            break;
        case kSendReboot:
            SendRebootCommand();
            break;
        case kExportDeviceList:
            ExportDeviceList();
            break;
        case kCompareDeviceList:
            if (const auto path = dialogs_.OpenFile(QStringLiteral("Compare"), kDeviceListFilter,
                                                    {}, HubDialogs::FileMode::Existing)) {
                CompareDeviceListFile(*path);
            }
            break;
        case kAutoUpdate:
            modules.autoUpdate().Set(Toggled(modules.autoUpdate().Value()));
            break;
        case kUpdateNow:
            UpdateNow();
            break;
        case kConnectOnStartup:
            adapter.apoxAutoStart.Set(Toggled(adapter.apoxAutoStart.Value()));
            break;
        case kFtSeries:
            adapter.adapterType.Set(AdapterSettings::kUsbCanAdapter);
            break;
        case kZtSeries:
            adapter.adapterType.Set(AdapterSettings::kZtSeriesAdapter);
            break;
        case kDataRate250:
            SetDataRate(AdapterSettings::kRate250k);
            break;
        case kDataRate500:
            SetDataRate(AdapterSettings::kRate500k);
            break;
        case kScanNetwork:
            manager.SetNetworkScan(Toggled(manager.NetworkScan()));
            break;
        case kChangeModuleFolder:
            if (const auto folder = dialogs_.ChooseFolder(QStringLiteral("Module Folder"),
                                                          modules.moduleFolder().Value())) {
                ChangeModuleFolder(*folder);
            }
            break;
        case kResetFolders:
            if (dialogs_.AskYesNo("Confirmation",
                                  "The module folder setting will be reset to the folder "
                                  "of Quexarion.\r\nContinue?")) {
                // The module folder goes back to the hub's own folder.
                ChangeModuleFolder(context_.hubFolder());
            }
            break;
        case kQuickScript:
            OnQuickScript();
            break;
        case kChangeQuickScriptFile:
            // Without a core there is no QuickScript path to start the file box from.
            if (!core_) {
                break;
            }
            if (const auto path =
                    dialogs_.OpenFile(QStringLiteral("QuickScript File"), kScriptFilter,
                                      core_->QuickScriptPath(), HubDialogs::FileMode::Existing)) {
                core_->quickScriptFileName().Set(*path);
            }
            break;
        case kTransmitNormally:
            manager.SetMuteMode(Mute::kTransmitNormally);
            break;
        case kTransmitHousekeeping:
            manager.SetMuteMode(Mute::kHousekeepingOnly);
            break;
        case kTransmitNothing:
            manager.SetMuteMode(Mute::kTransmitNothing);
            break;
        case kEchoTransmissions: {
            // The echo setting belongs to the current conduit, so only that conduit's setting
            // changes.
            qx::platform::RegistryDword& echo = context_.currentConduit().echoSetting();
            echo.Set(Toggled(echo.Value()));
            break;
        }
        case kSupportLegacyDm1:
            manager.supportLegacyDM1().Set(Toggled(manager.supportLegacyDM1().Value()));
            break;
        case kShowPhantoms:
            // Flips between exactly 1 and 0; marking the device list changed lets it be rebuilt
            // under the new setting.
            manager.showPhantoms().Set(manager.showPhantoms().Value() == 1 ? 0 : 1);
            context_.deviceList().MarkChanged();
            break;
        case kAbout:
            ShowAbout();
            break;
        default:
            break;
    }
    // The modules learn at once what a connect, a disconnect or a mute mode
    // did, and the title says it.
    if (core_) {
        // Runs after every command, including those that changed nothing.
        core_->scheduler().FollowLink();
        ShowNotices();
    }
}

void CQuexarionDlg::ConnectUsb() {
    // The open needs a core to run it.
    if (!core_) {
        return;
    }
    // A pending cloud switch is dropped before the adapters are touched.
    CancelCloudSwitch();
    Conduit& current = context_.currentConduit();
    // The open (search, start-up exchange, the adapter's answers) runs
    // beside the window; its end is taken up by the timer.
    if (&current == &context_.apoxConduit() || &current == &context_.ztConduit()) {
        // An adapter already current is opened again in place; a null or cloud conduit is stopped
        // and the chosen adapter opened instead.
        core_->adapterOpen().Start(current, true);
        return;
    }
    current.Stop();
    context_.SetCurrentConduit(context_.nullConduit());
    Conduit* chosen = context_.ChosenAdapter();
    // ChosenAdapter is null when no adapter type is selected.
    if (chosen == nullptr) {
        dialogs_.ShowMessage({.caption = "Configuration Error",
                              .text = "Please select an adapter type from the Options menu."});
        return;
    }
    core_->adapterOpen().Start(*chosen, false);
}

void CQuexarionDlg::ConnectCloud() {
    if (core_) {
        core_->ConnectCloud();
    }
}

void CQuexarionDlg::FinishCloudSwitch() {
    // A failed switch's box is posted, not shown inside the tick.
    if (std::optional<AdapterLostNotice> failed = core_->FinishCloudSwitch()) {
        QTimer::singleShot(0, this, [this, notice = *failed] {
            dialogs_.ShowMessage({.caption = notice.caption, .text = notice.box});
        });
    }
}

void CQuexarionDlg::CancelCloudSwitch() {
    if (core_) {
        core_->CancelCloudSwitch();
    }
}

void CQuexarionDlg::SetDataRate(AdapterSettings::BaudRate rate) {
    AdapterSettings& adapter = context_.adapterSettings();
    // The same rate is a no-op, with no question or reopen.
    if (adapter.apoxBaudRate.Value() == rate) {
        return;  // the rate it runs at already: nothing to reopen
    }
    // The USB-CAN adapter counts as open only with a core to reopen it; the ZT adapter is switched
    // by a line and needs none.
    const bool usbOpen = context_.apoxConduit().GetState() == kConduitOpen && core_;
    const bool ztOpen = context_.ztConduit().GetState() == kConduitOpen;
    const std::string name = DataRateName(rate);
    // An adapter at a rate other than the bus's cuts the hub off and can
    // disturb every node, whatever the transmit mode.
    if ((usbOpen || ztOpen) &&
        !dialogs_.AskYesNo("Data Rate",
                           "Change the data rate to " + name +
                               "?\r\nThe adapter is switched at once, on the bus it is "
                               "connected to. At a rate other than the bus's it hears no "
                               "node and can disturb them all, even with Transmit Nothing.")) {
        return;
    }
    // Stored before any reopen, so this and every later open use it; with no adapter open, storing
    // it is all that happens.
    adapter.apoxBaudRate.Set(rate);
    if (usbOpen) {
        // The adapter's reopen runs beside the window, as a Connect does;
        // its end says whether it took the rate.
        rateAnnounced_ = rate;
        core_->adapterOpen().Start(context_.apoxConduit(), true);
    }
    if (ztOpen) {
        // The ZT adapter is sent the rate line and the box follows at once; it says the adapter
        // was told, not that it took the rate.
        context_.ztConduit().WriteBitRateLine();
        dialogs_.ShowMessage(
            {.caption = "Data Rate", .text = "The adapter was told to run at " + name + "."});
    }
}

void CQuexarionDlg::OpenExternalModules() {
    // One window at a time: a second request raises the open one.
    if (externalModules_) {
        externalModules_->raise();
        externalModules_->activateWindow();
        return;
    }
    const auto folder = dialogs_.ChooseFolder(QStringLiteral("External Module Folder"), {});
    // Cancelling the folder choice opens nothing.
    if (!folder) {
        return;
    }
    externalModules_ = new ExternalModuleDlg(
        *this, [this](std::uint16_t addresses, ModuleRef m) { OnRunModuleMessage(addresses, m); });
    externalModules_->SetBrowseFolder(*folder);
    externalModules_->Fill();
    externalModules_->show();
}

void CQuexarionDlg::OpenNetworkMonitor() {
    // Finishing the monitor deletes it, so the next request makes a new one.
    if (networkStatus_) {
        networkStatus_->raise();
        networkStatus_->activateWindow();
        return;
    }
    networkStatus_ = new NetworkStatusDlg(context_.manager(), context_.deviceList(), dialogs_,
                                          [this](std::uint8_t address, const std::string& path) {
                                              // The chosen file runs for the grid's address, with
                                              // 255 as the second address.
                                              launcher_.RunChosenFile(path, {address, 255}, false);
                                          });
    networkStatus_->show();
}

void CQuexarionDlg::SendRebootCommand() {
    const std::optional<RVCDevice> device = SelectedDevice();
    // Without a selected device nothing is sent.
    if (!device) {
        dialogs_.ShowMessage({.caption = "Module Error", .text = "No module selected"});
        return;
    }
    // The qualified name reaches the free function rather than this member; it targets the
    // device's current source address under the current mute mode.
    qx::hub::SendRebootCommand(
        device->sourceAddress, static_cast<rvc::HubMute>(context_.manager().MuteMode()),
        context_.transmitter(),
        [this](const std::string& caption, const std::string& text) {
            return dialogs_.AskYesNo(caption, text);
        },
        dialogs_);
}

void CQuexarionDlg::ExportDeviceList() {
    const auto chosen = dialogs_.OpenFile(QStringLiteral("Export"), kDeviceListFilter, {},
                                          HubDialogs::FileMode::Save);
    if (!chosen) {
        return;
    }
    std::string path = *chosen;
    // A name without an extension gets one: "bus" becomes "bus.qxdl", while "bus.txt" is kept.
    if (std::filesystem::path(path).extension().empty()) {
        path += ".qxdl";
    }
    std::error_code error;
    // The error_code form does not throw; an error while checking counts as not existing, and
    // nothing is asked.
    if (std::filesystem::exists(path, error) &&
        !dialogs_.AskYesNo("Export", qx::platform::Utf8ToCp1252(path) +
                                         " already exists.\r\nDo you want to replace it?")) {
        return;
    }
    // A failure is shown by the device list through the dialogs.
    if (context_.deviceList().SaveFile(path, dialogs_)) {
        // The box is shown only after a save that succeeded.
        dialogs_.ShowMessage(
            {.caption = "Export",
             .text = "The device list was saved to " + qx::platform::Utf8ToCp1252(path) + "."});
    }
}

void CQuexarionDlg::ChangeModuleFolder(const std::string& folder) {
    // Store, start the file boxes there, rescan, then refill the module list for the current
    // selection.
    context_.modules().moduleFolder().Set(folder);
    dialogs_.SetStartFolder(folder);
    context_.modules().Rescan();
    FillModuleList(nullptr);
}

void CQuexarionDlg::UpdateNow() {
    // Nothing is ended for an updater that is not there.
    if (const std::string missing = UpdaterMissing(context_.hubFolder()); !missing.empty()) {
        dialogs_.ShowMessage({.caption = "Update Error",
                              .text = "The updater could not be started.\r\n" + missing +
                                      ".\r\nNo program was ended."});
        return;
    }
    // The programs are ended whatever they are doing (a clone, a write): the
    // technician says whether that may happen now.
    if (const std::vector<std::string> open = context_.appKiller().ToStop(); !open.empty()) {
        if (!dialogs_.AskYesNo("Update Now", EndsProgramsText("Updating", open) +
                                                 "End them and start the updater?")) {
            return;
        }
    }
    // The updater may replace the modules' programs, so it starts once they
    // have ended; the window goes on meanwhile.
    context_.appKiller().KillAllInBackground([this] {
        // The queued invocation runs StartUpdateNow on this window's thread from its event loop,
        // whichever thread finished the kills.
        QMetaObject::invokeMethod(
            this, [this] { StartUpdateNow(); }, Qt::QueuedConnection);
    });
}

void CQuexarionDlg::StartUpdateNow() {
    const qx::platform::StartedProgram started =
        StartUpdater(context_.hubFolder(), kUpdateNowArguments, context_.output());
    if (!started.ok) {
        // Storing today would skip tomorrow's check for an update that
        // never ran.
        dialogs_.ShowMessage({.caption = "Update Error",
                              .text = "The updater could not be started.\r\n" +
                                      qx::platform::Utf8ToCp1252(started.error)});
        return;
    }
    // Today is stored as the last update only once the updater has started.
    context_.modules().lastUpdate().Set(
        qx::platform::TodayAsNumber(static_cast<std::time_t>(context_.clock().WallSeconds())));
    dialogs_.ShowMessage({.caption = "Update Now", .text = "The updater was started."});
}

void CQuexarionDlg::ShowAbout() {
    // Shown modally through dialogs_.
    CAboutDlg about(this);
    dialogs_.RunModal(about);
}

}  // namespace qx::hub
