/*
 * Builds and runs the terminal window for one node. The constructor creates and lays out the
 * controls, but hub-related setup waits for the first show. At that point OnInitDialog connects
 * the product line, attaches the terminal to the standard streams, enables delivery and starts the
 * node session. The session's callbacks reach the window only through Globals().Post with a
 * QPointer check, so nothing runs against a destroyed window. The log check box, path field and
 * browse button are kept in step: while logging, the path and browse controls are disabled.
 */
#include "tellmar/app/tellmar_dlg.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <iterator>
#include <vector>

#include "platform/prompts.h"
#include "platform/ui/qt_text.h"
#include "tellmar/app/terminal_box.h"
#include "tellmar/core/node_session.h"
#include "tellmar/core/terminal_text.h"
#include "toolkit/framework/gui_poster.h"
#include "toolkit/framework/hub_connection.h"
#include "toolkit/framework/parser.h"
#include "toolkit/framework/target_record.h"
#include "toolkit/framework/tool_globals.h"
#include "toolkit/link/hub_watch.h"
#include "toolkit/ui/tool_dialog.h"

using namespace qx::toolkit;

namespace qx::tellmar {

namespace {

template <class Control>
Control* Named(Control* control, int id) {
    // The id becomes the object name as decimal text, e.g. id 5 names the control "5"; the control
    // is returned so construction can be chained.
    control->setObjectName(QString::number(id));
    return control;
}

// The program's name and the node it talks to: two open for two nodes
// tell apart by their titles.
QString Title(std::uint8_t target) {
    QString title = QStringLiteral("Tellmar v%1.%2.%3").arg(2).arg(2).arg(0);
    // Target 255 leaves the address out; target 66 gives "Tellmar v2.2.0 - Source Address 66".
    if (target != 255) {
        title += QStringLiteral(" - Source Address %1").arg(target);
    }
    return title;
}

// The product line shows the node's identification readably; any other
// text (a status) as it is.
class ProductLineView final : public toolkit::TextView {
  public:
    explicit ProductLineView(QLineEdit* edit) : shown_(edit) {}
    void SetText(const std::string& text) override { shown_.SetText(ProductLine(text)); }

  private:
    LineEditView shown_;
};

}  // namespace

std::string ProductLine(const std::string& text) {
    // Text without a star passes unchanged. Otherwise "SIMCO*GENSTART 100*GS000041*1*" splits into
    // SIMCO, GENSTART 100, GS000041, 1 and an empty last field, giving "SIMCO GENSTART 100, serial
    // GS000041, unit 1".
    if (text.find('*') == std::string::npos) {
        return text;
    }
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t star = text.find('*'); star != std::string::npos;
         star = text.find('*', start)) {
        fields.push_back(text.substr(start, star - start));
        start = star + 1;
    }
    fields.push_back(text.substr(start));
    static constexpr const char* kNames[] = {"", " ", ", serial ", ", unit "};
    std::string line;
    // Only the first four fields are used, and empty ones are skipped; the first non-empty field
    // gets no separator even when it is not the make, so "*M*S*" gives "M, serial S".
    for (std::size_t i = 0; i < fields.size() && i < std::size(kNames); ++i) {
        if (!fields[i].empty()) {
            line += (line.empty() ? std::string() : kNames[i]) + fields[i];
        }
    }
    return line;
}

CTellmarDlg::CTellmarDlg(Parts parts, QWidget* parent) : QDialog(parent), parts_(std::move(parts)) {
    setWindowTitle(Title(parts_.target));
    // Every control is created with the dialog as its Qt parent, so it is deleted together with
    // the dialog.
    terminal_ = Named(
        new TerminalBox(MakeParser<TerminalParser>(parts_.target, parts_.hub), parts_.hub, this),
        kTerminal);
    product_ = Named(new QLineEdit(this), kProduct);
    product_->setReadOnly(true);
    product_->setAlignment(Qt::AlignCenter);
    product_->setFocusPolicy(Qt::NoFocus);
    auto* clear = Named(new QPushButton(QStringLiteral("Clear"), this), kClear);
    auto* clipboard = Named(new QPushButton(QStringLiteral("Clipboard"), this), kClipboard);
    logToFile_ = Named(new QCheckBox(QStringLiteral("Log to File"), this), kLogToFile);
    oldStyle_ = Named(new QCheckBox(QStringLiteral("Use Old-Style Addressing"), this), kOldStyle);
    logPath_ = Named(new QLineEdit(this), kLogPath);
    browse_ = Named(new QPushButton(QStringLiteral("..."), this), kBrowse);
    auto* ok = Named(new QPushButton(QStringLiteral("OK"), this), kOk);
    // Enter belongs to the terminal: no button is the default.
    for (QPushButton* button : {clear, clipboard, browse_, ok}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    browse_->setToolTip(QStringLiteral("Browse for the log file"));
    // Wide enough for the three dots plus 16 pixels of margin.
    browse_->setFixedWidth(browse_->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 16);

    // The layout keeps the window's anchors: the terminal stretches both
    // ways, the product line and the log path stretch across, the buttons
    // stay at the bottom and OK at the bottom right.
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(clear);
    bottom->addWidget(clipboard);
    bottom->addWidget(logToFile_);
    bottom->addWidget(oldStyle_);
    bottom->addWidget(logPath_, 1);
    bottom->addWidget(browse_);
    bottom->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(terminal_, 1);
    layout->addWidget(product_);
    layout->addLayout(bottom);

    connect(clear, &QPushButton::clicked, this, [this] { terminal_->ClearAll(); });
    connect(clipboard, &QPushButton::clicked, this, [this] { terminal_->CopyAll(); });
    connect(oldStyle_, &QCheckBox::clicked, this, [this] { OnOldStyle(); });
    connect(logToFile_, &QCheckBox::clicked, this, [this] { OnLogToFile(); });
    connect(browse_, &QPushButton::clicked, this, [this] { OnBrowse(); });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    const int charWidth = terminal_->fontMetrics().horizontalAdvance(QLatin1Char('M'));
    // Room for 82 'M' widths of the terminal's font but at least 640 pixels, e.g. an 8-pixel 'M'
    // gives 656 by 420.
    resize(std::max(640, 82 * charWidth), 420);
}

CTellmarDlg::~CTellmarDlg() {
    // The session is released in this body, while the terminal it was handed to still exists; the
    // child widgets are deleted only later, by QWidget's destructor.
    ReleaseParser(session_);
    if (parts_.productParser != nullptr) {
        parts_.productParser->ClearOutput();
    }
}

void CTellmarDlg::showEvent(QShowEvent* event) {
    // The setup runs on the first show only; showing the window again after a hide does not repeat
    // it.
    if (!initialised_) {
        initialised_ = true;
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

void CTellmarDlg::OnInitDialog() {
    // The same view goes to the product parser and to the target status display, so either one can
    // fill the product line.
    productView_ = std::make_shared<ProductLineView>(product_);
    if (parts_.productParser != nullptr) {
        parts_.productParser->SetOutput(productView_);
    }
    ShowTargetStatusIn(Globals(), productView_);
    terminal_->Attach(100, parts_.pipes);
    terminal_->SetOwnAddress(parts_.ownAddress);
    oldStyle_->setChecked(false);
    // The log check box starts from the parser's actual state rather than assuming logging is off.
    const bool logging = terminal_->GetParser()->IsLogging();
    logToFile_->setChecked(logging);
    logPath_->setEnabled(!logging);
    browse_->setEnabled(!logging);
    if (parts_.hub != nullptr) {
        parts_.hub->EnableDelivery();
    }
    // Watched once the window shows, so that what it finds has a place to
    // be said.
    QPointer<CTellmarDlg> self(this);
    // Each callback posts to the window's loop and checks the QPointer only when the post runs,
    // since the window may be gone by then; the line is captured by value for the same reason.
    session_ = MakeParser<NodeSession>(
        parts_.hub,
        [self] {
            Globals().Post([self] {
                if (self) {
                    self->OnHubGone();
                }
            });
        },
        [self](const std::string& line) {
            // The node's silence and its return, where the terminal is read.
            Globals().Post([self, line] {
                if (self) {
                    self->terminal_->ShowNotice(line);
                }
            });
        });
    terminal_->SetSession(session_.get());
    terminal_->setFocus();
}

void CTellmarDlg::OnHubGone() {
    // The title keeps its target part and adds the hub-gone notice, and the terminal shows the
    // same notice.
    setWindowTitle(Title(parts_.target) + QStringLiteral(" - ") +
                   platform::ToQString(qx::toolkit::kHubGoneNotice));
    terminal_->ShowNotice(qx::toolkit::kHubGoneNotice);
}

void CTellmarDlg::OnOldStyle() {
    // Unchecking returns to the own address given at start-up.
    terminal_->SetOwnAddress(oldStyle_->isChecked() ? kOldStyleAddress : parts_.ownAddress);
}

void CTellmarDlg::OnLogToFile() {
    TerminalParser* parser = terminal_->GetParser();
    // The click has already toggled the box; its final state comes from the parser, so a failed
    // OpenLog leaves it unchecked.
    if (parser->IsLogging()) {
        parser->CloseLog();
        logToFile_->setChecked(false);
    } else {
        logToFile_->setChecked(parser->OpenLog(platform::PathFromQString(logPath_->text())));
    }
    const bool logging = parser->IsLogging();
    logPath_->setEnabled(!logging);
    browse_->setEnabled(!logging);
}

void CTellmarDlg::OnBrowse() {
    // Without a file chooser the button does nothing.
    if (parts_.files == nullptr) {
        return;
    }
    qx::platform::FileRequest request;
    request.mode = qx::platform::FileRequest::Mode::Save;
    request.title = "Log File";
    request.filter = "Log Files (*.log)|*.log|Text Files (*.txt)|*.txt|All Files (*.*)|*.*||";
    request.defaultExtension = "log";
    request.initial = platform::PathFromQString(logPath_->text());
    request.mustExist = false;
    request.promptOverwrite = false;  // the log is appended to, never replaced
    // When Choose gives nothing back, the path field stays as it was.
    if (auto path = parts_.files->Choose(request)) {
        logPath_->setText(platform::PathToQString(*path));
    }
}

}  // namespace qx::tellmar
