/*
 * Builds and runs Caldrin's main window. MakeControls places the controls and wires the buttons to
 * the ItemList behind the settings view. OnInitDialog then makes the dictionaries, the clock item,
 * the poll senders and the SettingsList, enables hub delivery and starts the 50 ms timer. OnTimer
 * drains the sniffer, drives the settings view's requests and refresh, and follows the quiet watch
 * to grey actions and mark frames stale. Closing goes through reject, which lets the ItemList
 * refuse. ReleaseParsers runs from the destructor and from the application's Shutdown; it stops
 * the timer and sender and drops the dictionaries under the model lock.
 */
#include "caldrin/app/caldrin_dlg.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <cstdlib>
#include <deque>

#include "caldrin/app/caldrin_app.h"
#include "caldrin/app/window_script.h"
#include "caldrin/dictionary/clock_dictionary.h"
#include "caldrin/kv2200/kv2200_dictionary.h"
#include "platform/clock.h"
#include "platform/ui/dialog_units.h"
#include "platform/ui/fixed_font.h"
#include "platform/ui/qt_text.h"
#include "toolkit/framework/hub_connection.h"
#include "toolkit/framework/target_record.h"
#include "toolkit/framework/tool_globals.h"
#include "toolkit/model/master_parser.h"
#include "toolkit/model/message_sender.h"
#include "toolkit/ui/datum_box.h"
#include "toolkit/ui/item_dialogs.h"
#include "toolkit/ui/program_log.h"
#include "toolkit/ui/sniff_box.h"

using namespace qx::toolkit;

namespace qx::caldrin {
namespace {

constexpr int kTemplate = 102;

// The product identification as the edit shows it.
class EditView : public TextView {
  public:
    // Holds the edit by plain pointer. OnInitDialog hands this view to the product parser, and
    // ReleaseParsers calls ClearOutput on that parser.
    explicit EditView(QLineEdit* edit) : edit_(edit) {}
    void SetText(const std::string& text) override { edit_->setText(platform::ToQString(text)); }

  private:
    QLineEdit* edit_;
};

// A count the timer writes 20 times a second: an edit given its own text
// again would still be laid out and drawn again.
void ShowCount(QLineEdit& edit, std::int32_t count) {
    const QString text = QString::number(count);
    if (edit.text() != text) {
        edit.setText(text);
    }
}

// Used for the product identification and the three counters: centred text that the user cannot
// type into.
QLineEdit* ReadOnlyEdit(QWidget* parent, int id, int x, int y, int w, int h) {
    auto* edit = platform::PlaceControl(parent, new QLineEdit, id, x, y, w, h);
    edit->setReadOnly(true);
    edit->setAlignment(Qt::AlignCenter);
    return edit;
}

}  // namespace

// The program's file chooser; a window script answers the next dialogs itself.
class CaldrinDlg::Files : public qx::platform::FileChooser {
  public:
    explicit Files(qx::platform::FileChooser& files) : files_(files) {}
    // Scripted answers queue up in the order the window script gives them.
    void Answer(std::string path) { scripted_.push_back(std::move(path)); }
    std::optional<std::string> Choose(const qx::platform::FileRequest& request) override {
        // Each scripted answer is used once, first in, first out, and the request itself is not
        // looked at. The real chooser is asked only when the queue is empty.
        if (!scripted_.empty()) {
            std::string path = scripted_.front();
            scripted_.pop_front();
            return path;
        }
        return files_.Choose(request);
    }

  private:
    qx::platform::FileChooser& files_;
    std::deque<std::string> scripted_;
};

CaldrinDlg::CaldrinDlg(CaldrinApp& app, QWidget* parent)
    : QXToolDialog(kTemplate, parent), app_(app), files_(std::make_unique<Files>(app.files())) {
    SetTemplateSize(600, 360);
    // No size is kept between runs.
    SetRememberSize(false);
    setWindowFlag(Qt::WindowSystemMenuHint, false);
    MakeControls();
    // Each control id is paired with flags for AddAnchor. 1030 to 1032 are the Parsing, Changes
    // and Cloning labels, which have no Id names.
    const std::pair<int, std::uint32_t> anchors[] = {
        {kDone, 3},        {kLog, 15},     {kCompare, 2}, {kProductId, 2},
        {kSniff, 10},      {kSettings, 4}, {kLoad, 2},    {kSave, 2},
        {kStopCloning, 2}, {kClock, 2},    {kChanges, 3}, {kCloning, 3},
        {kParsing, 3},     {1030, 3},      {1031, 3},     {1032, 3}};
    for (const auto& [id, flags] : anchors) {
        AddAnchor(id, flags);
    }
    // The timer is only connected here; OnInitDialog starts it.
    connect(&timer_, &QTimer::timeout, this, [this] { OnTimer(); });
    // The application's Shutdown reaches the window through this pointer to call ReleaseParsers.
    app_.SetDialog(this);
}

ItemList& CaldrinDlg::list() {
    // settingsView_ is made in MakeControls, which the constructor calls, so list() works once the
    // window exists.
    return settingsView_->model();
}

CaldrinDlg::~CaldrinDlg() {
    // A second call, here after Shutdown, stops the timer again and returns at the released_
    // check.
    ReleaseParsers();
    // The pointer is cleared only while it still names this window, so a window registered later
    // keeps its place.
    if (app_.dialog() == this) {
        app_.SetDialog(nullptr);
    }
}

void CaldrinDlg::MakeControls() {
    QWidget* c = client();
    auto* done = platform::PlaceControl(c, new QPushButton("Done"), kDone, 478, 339, 113, 14);
    // "Done" goes through reject, so it meets the same clone check as the close box.
    connect(done, &QPushButton::clicked, this, &QDialog::reject);
    productId_ = ReadOnlyEdit(c, kProductId, 149, 339, 322, 14);
    sniffList_ = platform::PlaceControl(c, new SniffBoxReport, kSniff, 7, 142, 289, 164);
    auto* clear = platform::PlaceControl(c, new QPushButton("Clear"), kClear, 308, 208, 54, 24);
    auto* sort = platform::PlaceControl(c, new QPushButton("Sort"), kSort, 308, 175, 54, 26);
    settingsView_ = platform::PlaceControl(c, new DatumBoxReport(app_.prompter(), *files_),
                                           kSettings, 7, 7, 587, 125);
    settingsView_->setSelectionMode(QAbstractItemView::SingleSelection);
    // A feature is looked at and prepared before it is switched on: every
    // row opens all of its children.
    settingsView_->SetAllChildren(true);
    auto* load = platform::PlaceControl(c, new QPushButton("Load Settings From Clone File"), kLoad,
                                        7, 316, 116, 14);
    auto* save = platform::PlaceControl(c, new QPushButton("Save Settings to Clone File"), kSave,
                                        273, 316, 102, 14);
    auto* stop =
        platform::PlaceControl(c, new QPushButton("Stop Cloning"), kStopCloning, 213, 316, 54, 14);
    // Stop Cloning starts disabled. OnInitDialog names it to the ItemList as its busy control.
    stop->setEnabled(false);
    clockGauge_ = platform::PlaceControl(c, new DatumGauge, kClock, 7, 339, 137, 14);
    clockGauge_->setReadOnly(true);
    clockGauge_->setAlignment(Qt::AlignCenter);
    auto* compare = platform::PlaceControl(c, new QPushButton("Compare Clone File"), kCompare, 129,
                                           316, 78, 14);
    reboot_ = platform::PlaceControl(c, new QPushButton("Reboot"), kReboot, 308, 142, 54, 26);
    log_ = platform::PlaceControl(c, new QPlainTextEdit, kLog, 374, 143, 220, 163);
    log_->setReadOnly(true);
    changes_ = ReadOnlyEdit(c, kChanges, 493, 316, 30, 14);
    parsing_ = ReadOnlyEdit(c, kParsing, 421, 316, 30, 14);
    cloning_ = ReadOnlyEdit(c, kCloning, 561, 316, 30, 14);
    platform::PlaceControl(c, new QLabel("Parsing"), 1030, 394, 319, 24, 8);
    platform::PlaceControl(c, new QLabel("Changes"), 1031, 461, 319, 29, 8);
    platform::PlaceControl(c, new QLabel("Cloning"), 1032, 534, 319, 24, 8);

    // The technician works in the settings list: the focus starts there,
    // and Enter in it opens nothing behind its back (no button is the
    // default, so it never ends the program or reboots the module).
    for (QPushButton* button : c->findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
    }
    settingsView_->setFocus();

    connect(reboot_, &QPushButton::clicked, this, [this] { OnReboot(); });
    connect(sort, &QPushButton::clicked, this, [this] { sniffList_->SortRows(); });
    // Clear empties both the sniffer rows and the program log.
    connect(clear, &QPushButton::clicked, this, [this] {
        sniffList_->ClearRows();
        qx::toolkit::ClearLog();
    });
    connect(save, &QPushButton::clicked, this, [this] { list().OnSaveRequested(); });
    connect(load, &QPushButton::clicked, this, [this] {
        // The clone input path is set empty before each load, so a path set earlier is not carried
        // into this one.
        list().set_clone_input_path("");
        list().StartClone(true);
    });
    connect(stop, &QPushButton::clicked, this, [this] { list().AbandonCloning(); });
    connect(compare, &QPushButton::clicked, this, [this] { list().OnCompareRequested(true); });
}

void CaldrinDlg::OnInitDialog() {
    QXToolDialog::OnInitDialog();
    ToolGlobals& g = app_.globals();
    // The title shows only the part of the build version before its dash.
    setWindowTitle(platform::ToQString("KV2200 Tool v" + VersionBeforeDash(kBuildVersion)));
    productView_ = std::make_shared<EditView>(productId_);
    app_.productIdParser().SetOutput(productView_);
    SetLogLimit(log_);
    sniffList_->SetFontAndColumns(100, 0.5, 0.4, 0.1);

    MainDictionary& main = app_.mainDictionary();
    ags_ = MakePropAGSDictionary();
    // The AGS dictionary is merged into the main one before the sniffer starts taking descriptions
    // from it.
    main.MergeFrom(*ags_);
    // The lambda holds the main dictionary by reference. The application owns that dictionary, and
    // OnDestroy turns frame descriptions off before the window goes.
    sniffList_->SetSource(
        [&main](DescriptionPairs& pairs) { return main.TakeDescriptions(pairs); });
    main.SetDescribeFrames(true);
    kv2200_ = MakeKV2200Dictionary();

    settingsView_->SetFontAndColumns(100, 5, 0.6, 0.4);
    ItemList& items = list();
    items.SetRebootDevice(g.target_record);
    items.SetBusyControl(kStopCloning);
    // Off while a compare waits: its waits keep the window working.
    items.SetCommandControls({kLoad, kSave, kCompare});
    // A save or compare during a clone would read its half-loaded state.
    items.SetCloneLockedControls({kSave, kCompare});
    // Off while the module's values are not current.
    items.SetLinkControls({kLoad, kSave, kCompare});
    items.SetRebootBehavior(3);
    items.SetProgram("KV2200TOOL", kBuildVersion);

    clock_ = MakeClockDictionary();
    // The clock item comes from this window's own clock dictionary. Both are owned here, not by
    // the settings list.
    clockItem_ = clock_->LookupForParents("Clock_All", {});
    // The formatter wraps the item's own value maker and then takes its place. clockLine_ is
    // declared before clockItem_, so it is destroyed after the item that points at it.
    clockLine_ = std::make_unique<ClockLineFormatter>(*clockItem_->GetValueMaker());
    clockItem_->SetValueMaker(clockLine_.get());
    // The master parser delivers frames to the clock item, which feeds the gauge bound below with
    // "---" as its placeholder text.
    g.master_parser->AddReceiver(clockItem_.get());
    clockGauge_->Bind(clockItem_.get(), "---");

    // There is one scheduled sender per poll request of the alarm catalog, kept in requests_ for
    // the window's lifetime.
    for (const PollRequest& r : ModuleRequests(KV2200AlarmCatalog())) {
        requests_.push_back(Schedule(*g.message_sender, *g.target_record, r));
    }
    // Each alias pairs a name written with zeros, [001], with the same name written with blanks, [
    // 1].
    items.AddNameAlias("gcAGSCrit Dmnd [001]", "gcAGSCrit Dmnd [  1]");
    items.AddNameAlias("gcAGSCrit Type [001]", "gcAGSCrit Type [  1]");
    items.AddNameAlias("gcAGSCrit Dmnd [002]", "gcAGSCrit Dmnd [  2]");
    items.AddNameAlias("gcAGSCrit Type [002]", "gcAGSCrit Type [  2]");

    SettingsList::Sources s;
    s.list = &items;
    s.add_row = [this](Datum* row) { settingsView_->AddItem(row); };
    s.kv2200 = kv2200_.get();
    s.main = &main;
    s.parser = g.master_parser;
    s.scheduler = g.message_sender;
    s.target = g.target_record;
    s.default_address = &g.default_address;
    s.version = kBuildVersion;
    // Sources carries only pointers: the list, dictionaries, parser, scheduler and target stay
    // owned elsewhere.
    settings_ = std::make_unique<SettingsList>(s);
    settings_->Build();
    // A row's children icon is drawn once its children are linked.
    settingsView_->RefreshRows();

    // The reboot sender is made once here and fired only by OnReboot.
    rebootSender_ =
        std::make_unique<TargetSender>("Reboot", MakePlan(*g.target_record, 0x17F00, {0xFD}));
    // Delivery is enabled only after the rows and receivers above exist. The hub may be absent, as
    // the application's start-up allows.
    if (HubConnection* hub = g.hub) {
        hub->EnableDelivery();
    }
    // With no device selected the framework writes nothing and shows so in
    // the product identification's place.
    ShowTargetStatusIn(g, productView_);
    if (NoTargetRuleHolds(g)) {
        g.Log(std::string(kNoTargetStatus) +
              ": nothing is sent to a module and no setting is written.");
    }
    // Ticks come every 50 ms, and RefreshAll runs every 10 ticks: once each 500 ms.
    timer_.start(50);
    refreshCountdown_ = 10;
    // The result is null when no script is set. A script's file answers go into files_ ahead of
    // the real chooser.
    script_ = WindowScript::FromEnvironment(*this, [this](std::string p) { files_->Answer(p); });
    if (script_ != nullptr) {
        script_->Start();
    }
}

void CaldrinDlg::OnTimer() {
    sniffList_->DrainReceived();
    settingsView_->RequestNext();
    // RefreshAll takes the framework's clock, while the quiet watch below reads the system clock.
    if (--refreshCountdown_ <= 0) {
        refreshCountdown_ = 10;
        settingsView_->RefreshAll(app_.globals().clock->MonotonicMs());
    }
    // Without a master parser, the quiet watch and the three counters are skipped.
    if (QXMasterParser* master = app_.globals().master_parser) {
        const std::uint64_t now = qx::platform::SystemClock::Instance().MonotonicMs();
        // The states before Follow are kept so that the steps below act only when a state changes.
        const bool was_stale = quiet_.stale();
        const bool was_gone = quiet_.hub_gone();
        // Follow returns the lines to log for what it found in this tick.
        for (std::string& line : quiet_.Follow(now, *master)) {
            app_.globals().Log(std::move(line));
        }
        if (quiet_.stale() && !was_stale) {
            // What the frame view shows is no longer what the module says.
            sniffList_->MarkStale();
        }
        if (quiet_.hub_gone() && !was_gone) {
            // The title is changed once, when the hub is first seen gone.
            setWindowTitle(HubGoneTitle(windowTitle()));
        }
        if (quiet_.stale() != was_stale) {
            // Nothing that acts on the module's values while they are not
            // current; back once the module is heard again.
            reboot_->setEnabled(!quiet_.stale());
            list().SetModuleLive(!quiet_.stale());
        }
        if (quiet_.hub_gone()) {
            // Frames taken in before the hub went can still reach the view
            // after the notice, from the reader's backlog: they are no more
            // current than the rest.
            sniffList_->MarkStale();
        }
        // The counters go through ShowCount, so an unchanged number is not redrawn.
        ShowCount(*parsing_, master->RecentUpdates());
        ShowCount(*changes_, master->RecentSettingChanges());
        ShowCount(*cloning_, master->pending_writes());
    }
}

void CaldrinDlg::OnReboot() {
    ToolGlobals& g = app_.globals();
    {
        // Every value is marked not current, with the restart reason, under the model lock and
        // before the reboot frame is triggered.
        auto lock = LockModel();
        if (g.master_parser != nullptr) {
            g.master_parser->InvalidateAll(NotCurrent::kRestart);
        }
    }
    if (rebootSender_ != nullptr) {
        rebootSender_->Trigger();
    }
}

void CaldrinDlg::ReleaseParsers() {
    // The timer is stopped on every call, before the once-only check below.
    timer_.stop();
    if (released_) {
        return;
    }
    released_ = true;
    ToolGlobals& g = app_.globals();
    if (g.message_sender != nullptr) {
        // The scheduler is stopped before anything is dropped.
        g.message_sender->Stop();
    }
    if (g.hub != nullptr) {
        g.hub->SetWriteFilter(nullptr);
    }
    // The gauge is unbound before the dictionaries go.
    clockGauge_->Bind(nullptr, "");
    // The dictionaries are dropped under the model lock, as the main dictionary is in the
    // application, so no tick runs while they are half destroyed.
    auto lock = LockModel();
    ags_.reset();
    kv2200_.reset();
    clock_.reset();
    app_.productIdParser().ClearOutput();
}

void CaldrinDlg::reject() {
    // When the ItemList refuses, the window stays open and nothing else happens.
    if (settingsView_ != nullptr && !list().MayClose("Caldrin")) {
        return;  // the clone goes on
    }
    if (settingsView_ != nullptr) {
        // OnClosing runs before the base reject closes the window.
        list().OnClosing();
    }
    QXToolDialog::reject();
}

void CaldrinDlg::OnDestroy() {
    // This undoes the SetDescribeFrames(true) of OnInitDialog. The application owns the main
    // dictionary, which outlives the window.
    app_.mainDictionary().SetDescribeFrames(false);
    QXToolDialog::OnDestroy();
}

}  // namespace qx::caldrin
