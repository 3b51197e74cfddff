/*
 * Builds the main window: the buttons, the three tab pages and the read-only product-id, messages
 * and status lines. The window serves the session as its view, its status and message sink, and
 * its delay timer. A tick timer drives the session's Tick. Exit (from Done, closing the window or
 * a stop signal) stops the tick, starts the session's unregister, and polls on a second timer
 * until the session reports it is closed, then ends the dialog. Clone save and load get their
 * paths through ClonePaths, which are file dialogs in the program and can be replaced.
 */
#include "vontar/app/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>

#include <cstdio>

#include "platform/ui/dialog_units.h"
#include "platform/ui/prompts_qt.h"
#include "platform/ui/qt_text.h"
#include "vontar/app/item_lists.h"
#include "vontar/clone/clone_file.h"

namespace qx::vontar {

namespace {

// A stop asked for: set by the stop-signal watcher, on the window thread.
bool gExitRequested = false;

// A chosen save name without a suffix gets ".scp" through setDefaultSuffix.
constexpr const char* kCloneFilter = "SCP Files (*.scp)";

// Ids for the two labels that have none in the template, so that they can
// follow their lines to the bottom edge.
constexpr int kProductIdLabel = 1000;
// The status label has id 1002; these two ids are added alongside it.
constexpr int kMessagesLabel = 1001;

}  // namespace

std::optional<std::string> ClonePathDialogs::SavePath(QWidget* parent) {
    QFileDialog dialog(parent, QString(), QString(), kCloneFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix("scp");
    // Cancelling, or accepting with no file selected, gives no path.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return platform::PathFromQString(dialog.selectedFiles().front());
}

std::optional<std::string> ClonePathDialogs::OpenPath(QWidget* parent) {
    QFileDialog dialog(parent, QString(), QString(), kCloneFilter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Only an existing file can be chosen for opening.
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix("scp");
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return platform::PathFromQString(dialog.selectedFiles().front());
}

CVontarDlg::CVontarDlg(vontar::VontarContext& context, vontar::RecordSource& source,
                       const std::string& clientName, ClonePaths& paths)
    : platform::CResizingDialog(102, nullptr), context_(context), paths_(paths), asker_(this) {
    setWindowTitle("PX300 RV-C Service Tool - 1.16");
    SetTemplateSize(357, 425);
    // Every run opens at the template's size, as far as the screen allows.
    SetRememberSize(false);
    // The context reaches the window through these pointers; the destructor clears them.
    context_.status = this;
    context_.boxes = this;
    context_.asker = &asker_;
    MakeControls();

    // The session is created after MakeControls, which fills catalogue_, and the window serves
    // both as its view and as its timer for delayed calls.
    logic_ = std::make_unique<vontar::Px300Session>(context_, catalogue_, source, *this, *this);
    connect(save_, &QPushButton::clicked, this, [this] { OnSaveForCloning(); });
    connect(clone_, &QPushButton::clicked, this, [this] { OnCloneFromFile(); });
    connect(reboot_, &QPushButton::clicked, this, [this] { logic_->Reboot(); });
    connect(tabs_, &QTabWidget::currentChanged, this, [this] { logic_->TabChanged(); });

    tick_.setInterval(vontar::kTickMs);
    connect(&tick_, &QTimer::timeout, this, [this] {
        // A stop signal only sets the flag; the exit begins on the next tick, in the window's
        // thread.
        if (gExitRequested) {
            BeginExit();
            return;
        }
        logic_->Tick();
    });
    closePoll_.setInterval(vontar::kClosePollMs);
    connect(&closePoll_, &QTimer::timeout, this, [this] {
        if (logic_->ClosePoll()) {
            Finish();
        }
    });

    // Registration is sent before the timer starts, so the first tick can already read the hub's
    // answer.
    logic_->Register(clientName);
    tick_.start();
}

void CVontarDlg::MakeControls() {
    QWidget* c = client();
    auto* done = platform::PlaceControl(c, new QPushButton("Done"), 1, 7, 7, 65, 14);
    save_ = platform::PlaceControl(c, new QPushButton("Save For Cloning"), 1018, 77, 7, 65, 14);
    clone_ = platform::PlaceControl(c, new QPushButton("Clone From File"), 1019, 146, 7, 65, 14);
    reboot_ = platform::PlaceControl(c, new QPushButton("Reboot"), 1021, 285, 7, 65, 14);
    // These buttons do not take part in the dialog's default-button handling, so Enter does not
    // trigger them.
    for (QPushButton* b : {save_, clone_, reboot_}) {
        b->setAutoDefault(false);
    }
    tabs_ = platform::PlaceControl(c, new QTabWidget, 1075, 7, 24, 343, 336);
    // The labels carry ids of their own only so that they follow the lines.
    platform::PlaceControl(c, new QLabel("Product ID"), kProductIdLabel, 7, 367, 35, 8);
    productId_ = platform::PlaceControl(c, new QLineEdit, 1023, 46, 364, 304, 14);
    platform::PlaceControl(c, new QLabel("Messages"), kMessagesLabel, 7, 387, 33, 8);
    messages_ = platform::PlaceControl(c, new QLineEdit, 1024, 46, 384, 304, 14);
    platform::PlaceControl(c, new QLabel("Status"), 1002, 7, 407, 21, 8);
    status_ = platform::PlaceControl(c, new QLineEdit, 1025, 46, 404, 304, 14);
    for (QLineEdit* edit : {productId_, messages_, status_}) {
        edit->setReadOnly(true);
        edit->setAlignment(Qt::AlignCenter);
    }
    // Reboot stays at the right edge, the tabs stretch with the window, and the three labels and
    // lines follow the bottom edge, with the lines also stretching.
    AddAnchor(1021, kMoveRight);
    AddAnchor(1075, kStretchRight | kStretchDown);
    for (int label : {kProductIdLabel, kMessagesLabel, 1002}) {
        AddAnchor(label, kMoveDown);
    }
    for (int line : {1023, 1024, 1025}) {
        AddAnchor(line, kMoveDown | kStretchRight);
    }

    // The pages are built from the catalogue, so it must be filled before they are created.
    catalogue_ = vontar::BuildCatalogue(context_);
    highSide_ = new TabHighSideDlg(context_, catalogue_);
    climate_ = new TabClimateDlg(context_, catalogue_, *highSide_);
    serial_ = new TabSerialDlg(context_, catalogue_);
    tabs_->addTab(highSide_, "High Side Outputs");
    tabs_->addTab(climate_, "Climate Settings");
    tabs_->addTab(serial_, "LIN Serial Interface");
    // Tabs, save and clone stay off until EnableModuleControls, and then only while the module is
    // live.
    tabs_->setEnabled(false);
    save_->setEnabled(false);
    clone_->setEnabled(false);
    connect(done, &QPushButton::clicked, this, [this] { BeginExit(); });
    // This runs after the pages are added, so their labels are fitted too.
    FitTexts(this);
}

CVontarDlg::~CVontarDlg() {
    context_.status = nullptr;
    context_.boxes = nullptr;
    context_.asker = nullptr;
}

namespace {

// The same text again is not laid out and drawn again.
void SetLine(QLineEdit* line, std::string_view text) {
    const QString shown = platform::ToQString(text);
    if (line->text() != shown) {
        line->setText(shown);
    }
}

}  // namespace

void CVontarDlg::ShowMessages(std::string_view text) {
    SetLine(messages_, text);
}
void CVontarDlg::ShowProductId(std::string_view text) {
    SetLine(productId_, text);
}

void CVontarDlg::EnableModuleControls() {
    moduleRead_ = true;
    // The last known liveness is kept; controls turn on only when the module has been read and is
    // live.
    SetModuleLive(moduleLive_);
}

void CVontarDlg::SetModuleLive(bool live) {
    moduleLive_ = live;
    // Offered once the module has been read, and while its values are current.
    for (QWidget* control : {static_cast<QWidget*>(save_), static_cast<QWidget*>(clone_),
                             static_cast<QWidget*>(tabs_)}) {
        control->setEnabled(moduleRead_ && live);
    }
}

void CVontarDlg::SetRebootEnabled(bool enabled) {
    reboot_->setEnabled(enabled);
}

void CVontarDlg::ShowSerialRows(const std::vector<vontar::ReportItem*>& rows) {
    serial_->ShowRows(rows);
}

int CVontarDlg::SelectedTab() const {
    return tabs_->currentIndex();
}

void CVontarDlg::RefreshPage(int tab) {
    // Only the page shown is refreshed; an index outside 0 to 2, such as -1 when no tab is
    // current, refreshes nothing.
    switch (tab) {
        case 0:
            highSide_->Refresh();
            break;
        case 1:
            climate_->RefreshPage();
            break;
        case 2:
            serial_->Refresh();
            break;
        default:
            break;
    }
}

void CVontarDlg::ShowHubGone(std::string_view text) {
    setWindowTitle(windowTitle() + " - " + platform::ToQString(text));
    // Nothing here reaches the module any more, nor is saved from values it
    // no longer sends.
    for (QWidget* control : {static_cast<QWidget*>(save_), static_cast<QWidget*>(clone_),
                             static_cast<QWidget*>(reboot_), static_cast<QWidget*>(tabs_)}) {
        // Done stays enabled, so the window can still be closed.
        control->setEnabled(false);
    }
}

void CVontarDlg::ShowStatus(std::string_view text) {
    // One line: a trailing line end of the hub's texts is not shown.
    std::string line(text);
    // "Mailslot Established.  Handle = 5 \r\n" is shown as "Mailslot Established.  Handle = 5 ".
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
    }
    const QString shown = platform::ToQString(line);
    if (status_->text() != shown) {
        status_->setText(shown);
        // A clone's outcome may name more lines than the field shows.
        status_->setToolTip(shown);
    }
    // The line is scrolled back to its start, so a long status shows its beginning.
    status_->setCursorPosition(0);
}

void CVontarDlg::Log(std::string_view text) {
    // %.*s prints exactly the view's characters, because a string_view need not end in a null.
    std::fprintf(stderr, "Vontar: %.*s\n", static_cast<int>(text.size()), text.data());
}

void CVontarDlg::ShowMessage(const qx::platform::OkBox& box) {
    qx::platform::QtPrompter(this).ShowMessage(box);
}

void CVontarDlg::After(int milliseconds, std::function<void()> work) {
    // With the window as the timer's context object, work still queued when the window is
    // destroyed does not run.
    QTimer::singleShot(milliseconds, this, std::move(work));
}

void CVontarDlg::OnSaveForCloning() {
    if (auto path = paths_.SavePath(this)) {
        logic_->RequestSave(*path);
    }
}

void CVontarDlg::OnCloneFromFile() {
    if (auto path = paths_.OpenPath(this)) {
        // The LIN devices' settings follow the instances cloned before them.
        vontar::LoadCloneFile(context_, *path,
                              [this](vontar::ReportItem&) { logic_->FollowSerialInstances(); });
    }
}

void CVontarDlg::ShowAbout() {
    CAboutDlg about(this);
    about.exec();
}

void CVontarDlg::RequestExit() {
    gExitRequested = true;
}

void CVontarDlg::BeginExit() {
    // Done, a close event and the stop flag can each arrive more than once; only the first starts
    // the exit.
    if (exiting_) {
        return;
    }
    exiting_ = true;
    // Stopping the tick ends polls and resends, so only ClosePoll drains records from here on.
    tick_.stop();
    logic_->BeginClose();
    // An immediate poll finishes at once when there was no registration.
    if (logic_->ClosePoll()) {
        Finish();
        return;
    }
    closePoll_.start();
}

void CVontarDlg::Finish() {
    if (finished_) {
        return;
    }
    closePoll_.stop();
    finished_ = true;
    // Calling done emits finished, which main connects to quitting the application.
    platform::CResizingDialog::done(QDialog::Accepted);
}

void CVontarDlg::closeEvent(QCloseEvent* event) {
    if (finished_) {
        QDialog::closeEvent(event);
        return;
    }
    // The window does not close until Finish has run, so the hub registration is always ended
    // first or given up on.
    event->ignore();
    BeginExit();
}

void CVontarDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1) {
        ShowAbout();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CVontarDlg::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addAction("About Vontar...", this, [this] { ShowAbout(); });
    menu.exec(event->globalPos());
}

}  // namespace qx::vontar
