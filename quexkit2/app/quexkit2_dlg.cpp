#include "quexkit2/app/quexkit2_dlg.h"

#include <QLineEdit>
#include <QPushButton>

#include <array>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/ui/dialog_units.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/stop_signals.h"
#include "quexkit2/app/scp_datum_box.h"
#include "quexkit2/app/view_log_dialog.h"
#include "quexkit2/core/module_definition.h"
#include "toolkit/framework/hub_connection.h"
#include "toolkit/framework/parser.h"
#include "toolkit/framework/target_record.h"
#include "toolkit/framework/tool_globals.h"
#include "toolkit/link/hub_watch.h"
#include "toolkit/model/master_parser.h"
#include "toolkit/ui/datum_box.h"
#include "toolkit/ui/program_log.h"

using namespace qx::toolkit;

namespace qx::quexkit2 {

namespace {

QPushButton* Button(QWidget* parent, const char* text, int id, int x, int y, int width) {
    return platform::PlaceControl(parent, new QPushButton(QString::fromLatin1(text)), id, x, y,
                                  width, 14);
}

// The product line: the parser posts its text on the window thread.
class ProductLine final : public TextView {
  public:
    explicit ProductLine(QLineEdit* edit) : edit_(edit) {}
    void SetText(const std::string& text) override {
        if (edit_ != nullptr) {
            edit_->setText(platform::ToQString(text));
        }
    }

  private:
    QPointer<QLineEdit> edit_;
};

}  // namespace

CQuexkit2Dlg::CQuexkit2Dlg(Parts parts, std::string path, QWidget* parent)
    : QXToolDialog(102, parent), parts_(parts), path_(std::move(path)) {
    SetToolTitle(kTitle);
    SetTemplateSize(565, 222);
    QWidget* c = client();
    report_ = platform::PlaceControl(c, new DatumBoxReport(*parts_.prompter, *parts_.files),
                                     kReportList, 7, 7, 232, 170);
    settings_ =
        platform::PlaceControl(c, new DatumBoxWithSCPSupport(*parts_.prompter, *parts_.files),
                               kSettingsList, 245, 7, 313, 170);
    QPushButton* view_log = Button(c, "View Log", kViewLog, 7, 183, 70);
    QPushButton* compare = Button(c, "Compare Clone File", kCompare, 83, 183, 90);
    QPushButton* load = Button(c, "Load Settings From Clone File", kLoad, 245, 183, 128);
    stop_ = Button(c, "Stop Cloning", kStop, 379, 183, 60);
    stop_->setEnabled(false);
    QPushButton* save = Button(c, "Save Settings to Clone File", kSave, 445, 183, 113);
    reboot_ = Button(c, "Send Reboot Cmd", kReboot, 7, 201, 90);
    product_ = platform::PlaceControl(c, new QLineEdit, kProduct, 103, 201, 389, 14);
    product_->setReadOnly(true);
    product_->setAlignment(Qt::AlignCenter);
    QPushButton* done = Button(c, "Done", kDone, 498, 201, 60);

    AddAnchor(1, kMoveRight | kMoveDown);
    AddAnchor(kDone, kMoveRight | kMoveDown);
    AddAnchor(kViewLog, kMoveDown);
    AddAnchor(kProduct, kMoveDown | kStretchRight);
    AddAnchor(kSettingsList, kStretchRight | kStretchDown);
    AddAnchor(kReportList, kStretchDown);
    AddAnchor(kLoad, kMoveRight | kMoveDown);
    AddAnchor(kSave, kMoveRight | kMoveDown);
    AddAnchor(kStop, kMoveRight | kMoveDown);
    AddAnchor(kCompare, kMoveDown);
    AddAnchor(kReboot, kMoveDown);

    connect(reboot_, &QPushButton::clicked, this, &CQuexkit2Dlg::SendReboot);
    connect(save, &QPushButton::clicked, this, [this] { settings_->SaveCloneFile(); });
    // A write the module does not take is named in the log, which opens.
    settings_->SetShowLog([this] { OpenViewLog(); });
    connect(load, &QPushButton::clicked, this, [this] {
        OpenViewLog();
        ClearLog();
        settings_->OnLoadRequested("", true);
    });
    connect(stop_, &QPushButton::clicked, this, [this] { settings_->model().AbandonCloning(); });
    connect(compare, &QPushButton::clicked, this, [this] {
        OpenViewLog();
        ClearLog();
        settings_->OnCompareRequested();
    });
    connect(view_log, &QPushButton::clicked, this, &CQuexkit2Dlg::OpenViewLog);
    connect(done, &QPushButton::clicked, this, &QDialog::reject);
    connect(&timer_, &QTimer::timeout, this, &CQuexkit2Dlg::OnTimer);
}

CQuexkit2Dlg::~CQuexkit2Dlg() {
    timer_.stop();
    if (parts_.product != nullptr) {
        auto lock = LockModel();
        parts_.product->ClearOutput();
    }
    delete log_window_.data();
}

void CQuexkit2Dlg::OnInitDialog() {
    QXToolDialog::OnInitDialog();
    report_->SetFontAndColumns(100, 5, 0.6, 0.4);
    settings_->SetListFont(100, 5);
    settings_->model().SetBusyControl(kStop);
    // Off while a compare waits: its waits keep the window working.
    settings_->model().SetCommandControls({kLoad, kSave, kCompare});
    // A save or compare during a clone would read its half-loaded state.
    settings_->model().SetCloneLockedControls({kSave, kCompare});
    // Off while the module's values are not current.
    settings_->model().SetLinkControls({kLoad, kSave, kCompare});
    // Files come from other programs too: a number passes when it loads
    // back the module's own value, whatever decimals were written.
    settings_->model().SetCompareNumbersByValue(true);
    product_view_ = std::make_shared<ProductLine>(product_);
    if (parts_.product != nullptr) {
        auto lock = LockModel();
        parts_.product->SetOutput(product_view_);
    }
    if (!path_.empty()) {
        // The stop signals are heard on this thread's loop, which the
        // load holds: it asks for them itself.
        loaded_ = LoadModuleDefinition(path_, *parts_.definition, [] {
            return qx::platform::StopSignalReceived() || Globals().stopping.load();
        });
        if (loaded_) {
            for (Datum* row : parts_.definition->settings_rows()) {
                settings_->AddItem(row);
            }
            for (Datum* row : parts_.definition->report_rows()) {
                report_->AddItem(row);
            }
            settings_->model().SetRebootBehavior(
                static_cast<std::uint8_t>(parts_.definition->reboot_mode()));
        } else {
            // Ended once the modal loop runs; the title still names the file.
            // The window would vanish without a word: the box says why
            // (not for a stop, which ends the program anyway).
            QMetaObject::invokeMethod(
                this,
                [this] {
                    const std::string& why = parts_.definition->refusal();
                    if (!why.empty() && parts_.prompter != nullptr) {
                        parts_.prompter->ShowMessage({.caption = "Error",
                                                      .text = why,
                                                      .icon = qx::platform::BoxIcon::Error});
                    }
                    done(0);
                },
                Qt::QueuedConnection);
        }
        setWindowTitle(windowTitle() + QStringLiteral(" :: ") + platform::PathToQString(path_));
        if (loaded_ && !parts_.definition->has_rows()) {
            // Two empty lists alone would seem to blame the module.
            setWindowTitle(windowTitle() + QStringLiteral("  [no row in the definition file]"));
        }
        // What the file lacks, and each line it could not use, is in the
        // log: it opens, rather than wait for a technician to look.
        if (loaded_ &&
            (!parts_.definition->has_rows() || !parts_.definition->refused_lines().empty() ||
             !parts_.definition->noted_lines().empty())) {
            QMetaObject::invokeMethod(
                this, [this] { OpenViewLog(); }, Qt::QueuedConnection);
        }
    }
    // After the file, which may address every node on purpose.
    ShowTargetStatusIn(Globals(), product_view_);
    if (parts_.hub != nullptr) {
        parts_.hub->EnableDelivery();
    }
    countdown_ = kRefreshTicks;
    timer_.start(kTimerMs);
}

void CQuexkit2Dlg::OnTimer() {
    settings_->RequestNext();
    if (--countdown_ <= 0) {
        countdown_ = kRefreshTicks;
        // First: what a quiet target no longer sends shows at once, and no
        // waiting save or compare is served from it.
        ShowQuietTarget();
        const std::uint64_t now = Globals().clock->MonotonicMs();
        settings_->RefreshAll(now);
        report_->RefreshAll(now);
    }
}

void CQuexkit2Dlg::ShowQuietTarget() {
    QXMasterParser* master = Globals().master_parser;
    if (master == nullptr) {
        return;
    }
    // A module of a definition file may send some values only when asked:
    // its last answer is still its value. What it kept sending is gone.
    // A definition that takes no frame hears nothing, whatever the target
    // sends: the watch must not blame the module for the file.
    const bool was_stale = quiet_.stale();
    const bool was_gone = quiet_.hub_gone();
    std::vector<std::string> lines =
        quiet_.Follow(Globals().clock->MonotonicMs(), *master,
                      TargetQuietWatch::Forget::kRefreshing, parts_.definition->listens());
    if (quiet_.hub_gone() && !was_gone) {
        // Nothing more can be done here: the log opens for the reason, as
        // it does for a reboot that could not be sent.
        OpenViewLog();
    }
    for (std::string& line : lines) {
        Globals().Log(std::move(line));
    }
    if (quiet_.stale() != was_stale) {
        // Nothing that acts on the module's values while they are not
        // current; back once the module is heard again.
        reboot_->setEnabled(!quiet_.stale());
        settings_->model().SetModuleLive(!quiet_.stale());
    }
    // The log window may be closed: the title says it too, and how many
    // values the target answers "no data" for.
    if (title_.isEmpty()) {
        title_ = windowTitle();
    }
    std::size_t no_data = 0;
    {
        auto lock = LockModel();
        no_data = master->NoDataAnswers();
    }
    const QString title =
        quiet_.hub_gone()
            ? HubGoneTitle(title_)
            : title_ + QString::fromStdString(TargetQuietWatch::TitleNote(quiet_.quiet(), no_data));
    if (title != windowTitle()) {
        setWindowTitle(title);
    }
}

void CQuexkit2Dlg::reject() {
    if (!settings_->model().MayClose("Quexkit2") || !report_->model().MayClose("Quexkit2")) {
        return;  // the clone goes on
    }
    settings_->model().OnClosing();
    report_->model().OnClosing();
    QXToolDialog::reject();
}

void CQuexkit2Dlg::OpenViewLog() {
    if (log_window_ != nullptr) {
        log_window_->raise();
        log_window_->activateWindow();
        return;
    }
    // A window of this one: the main window runs modal, and would hold
    // back every click and key of a window of no parent.
    log_window_ = new ViewLogDialog(*parts_.log, this);
    log_window_->setAttribute(Qt::WA_DeleteOnClose);
    log_window_->show();
}

void CQuexkit2Dlg::SendReboot() {
    std::string not_sent;
    {
        auto lock = LockModel();
        if (QXMasterParser* master = Globals().master_parser) {
            master->InvalidateAll(NotCurrent::kRestart);
        }
        // As every other frame of the program, the reboot comes from the
        // address the definition file gave (the framework's own request
        // would come from 249). Nothing goes to all nodes.
        if (RefuseWithoutTarget(Globals(), "The reboot command was")) {
            return;
        }
        const TargetRecord* target = Globals().target_record;
        const std::array<std::uint8_t, 8> data = {0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        if (target == nullptr || target->address == 0xFF) {
            not_sent =
                "the definition file addresses all nodes (ALL_ADDRESSES), and a reboot "
                "goes to one node";
        } else if (parts_.hub != nullptr && !HubHoldsFrames(parts_.hub->hub_state()).empty()) {
            // The hub would drop it unsaid (muted, not connected, its
            // adapter lost).
            not_sent = HubHoldsFrames(parts_.hub->hub_state());
        } else if (parts_.hub == nullptr || !parts_.hub->Send({.dgn = target->dgn_17f,
                                                               .priority = kSendPriority,
                                                               .data = data,
                                                               .source = Globals().own_address})) {
            not_sent = "there is no connection to the hub";
        }
    }
    // The button would otherwise do nothing without a word: the reason
    // goes to the log, which opens for it.
    if (!not_sent.empty()) {
        OpenViewLog();
        Globals().Log("The reboot command was not sent: " + not_sent + ".");
    }
}

}  // namespace qx::quexkit2
