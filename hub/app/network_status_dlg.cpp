/*
 * Builds the network status window and its two drawn controls. The grid paints one cell per source
 * address from the manager's activity answer and reports clicks through addressChosen, which lets
 * the dialog refill the node fields, the node and device text and the strip's chosen address. A
 * 250 ms timer refreshes the frame counts and repaints the grid. A 5 ms precise timer steps the
 * strip, which pulls the addresses of recent frames from the manager, queues them and paints one
 * column per millisecond into an offscreen image. Both timers start on the first show only, the
 * strip's one refresh period after the other.
 */
#include "hub/app/network_status_dlg.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

#include "hub/app/hub_dialogs.h"
#include "hub/app/list_boxes.h"
#include "hub/bus/device_list.h"
#include "hub/bus/rvc_manager.h"
#include "hub/core/module_launch.h"
#include "platform/text.h"
#include "platform/ui/dialog_units.h"
#include "platform/ui/qt_text.h"
#include "rvc/j1939.h"
#include "rvc/naming.h"

namespace qx::hub {

using qx::platform::StrPrintf;

// ---- StatusGridCtrl ----

StatusGridCtrl::StatusGridCtrl(QWidget* parent) : QWidget(parent) {
    // Each paint covers every pixel (black background, then every cell), so Qt need not clear the
    // widget first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::ArrowCursor);
}

void StatusGridCtrl::FitToCells() {
    // Rounds each side up to a multiple of 16: a width of 300 becomes (18 + 1) × 16 = 304.
    resize((width() / 16 + 1) * 16, (height() / 16 + 1) * 16);
}

QRect StatusGridCtrl::CellRect(std::uint8_t address) const {
    // Cells run row by row, 16 to a row: address 42 is column 10 of row 2, and at a width of 304
    // its cell starts at x 190 and is 18 px wide.
    const int cw = width() / 16;
    const int ch = height() / 16;
    // One pixel of the black background stays between cells.
    return QRect((address % 16) * cw, (address / 16) * ch, cw - 1, ch - 1);
}

std::uint8_t StatusGridCtrl::AddressAt(QPoint point) const {
    // With no area there is no cell to hit, so the current choice stands.
    if (width() <= 0 || height() <= 0) {
        return chosen_;
    }
    // Scales the point to 0..15 on each axis; clamping puts points on or past the edge in the last
    // row or column, e.g. y 159 of 160 gives 15.
    const int row = std::clamp(point.y() * 16 / height(), 0, 15);
    const int column = std::clamp(point.x() * 16 / width(), 0, 15);
    return static_cast<std::uint8_t>(row * 16 + column);
}

void StatusGridCtrl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    // The chosen cell's mark is inset by a third of a cell: at a width of 304, 19 / 3 = 6, leaving
    // 6 px of an 18 px cell.
    const int dx = width() / 16 / 3;
    const int dy = height() / 16 / 3;
    for (int i = 0; i < 256; ++i) {
        const auto address = static_cast<std::uint8_t>(i);
        // Without an isActive callback every cell is drawn white, as inactive.
        const bool active = isActive && isActive(address);
        const QRect cell = CellRect(address);
        painter.fillRect(cell, active ? AddressColor(address) : QColor(Qt::white));
        if (address == chosen_) {
            // The mark must differ from the cell behind it: inactive cells and the hub's own cell
            // are white, so those take black.
            const QColor mark =
                active && address != j1939::kHubAddress ? QColor(Qt::white) : QColor(Qt::black);
            painter.fillRect(cell.adjusted(dx, dy, -dx, -dy), mark);
        }
    }
}

void StatusGridCtrl::mousePressEvent(QMouseEvent* event) {
    // Other buttons keep the default handling and choose nothing.
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The choice is stored and repainted before the callback runs, so the callback can read it
    // through chosen().
    chosen_ = AddressAt(event->position().toPoint());
    update();
    if (addressChosen) {
        addressChosen(chosen_);
    }
}

// ---- ActivityGraphCtrl ----

ActivityGraphCtrl::ActivityGraphCtrl(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ActivityGraphCtrl::Step(int columns) {
    const int w = width();
    const int h = height();
    // Nothing is drawn while the strip has no area.
    if (w <= 0 || h <= 0) {
        return;
    }
    // A new size starts a new black image; the modulo keeps both columns inside the new width.
    if (image_.size() != QSize(w, h)) {
        image_ = QImage(w, h, QImage::Format_RGB32);
        image_.fill(Qt::black);
        draw_ %= w;
        sweep_ %= w;
    }
    // Everything received since the last step queues behind what is still waiting, oldest first.
    if (takeRecent) {
        for (std::uint8_t address : takeRecent()) {
            pending_.push_back(address);
        }
        // A busier bus than the strip can show: the oldest are lost.
        while (pending_.size() > kPendingLimit) {
            pending_.pop_front();
        }
    }
    // Frames of other addresses fill only the middle three fifths: on a 29 px strip band is 5, so
    // they cover rows 5 to 23, while the chosen address's frames take all 29.
    const int band = h / 5;
    QPainter painter(&image_);
    for (int i = 0; i < columns; ++i) {
        // A column with nothing queued is drawn black over the old one, so the strip clears as it
        // goes; 255 stands for no sender here.
        std::uint8_t source = 255;
        QColor colour = Qt::black;
        if (!pending_.empty()) {
            source = pending_.front();
            pending_.pop_front();
            colour = AddressColor(source);
        }
        if (source == chosen_) {
            painter.fillRect(draw_, 0, 1, h, colour);
        } else {
            painter.fillRect(draw_, band, 1, h - 2 * band, colour);
        }
        // A grey column runs kSweepLead columns ahead of the newest one, marking where the strip
        // is overwritten next; both advance and wrap together.
        painter.fillRect(sweep_, 0, 1, h, QColor(128, 128, 128));
        draw_ = (draw_ + 1) % w;
        sweep_ = (sweep_ + 1) % w;
    }
    painter.end();
    update();
}

void ActivityGraphCtrl::Tick() {
    // The first tick has no measured time and draws one timer period, 5 columns, then starts the
    // clock.
    int columns = NetworkStatusDlg::kStripMs;
    if (elapsed_.isValid()) {
        // As many columns as milliseconds passed, however late the timer
        // came: the strip moves at 1,000 columns a second.
        columns = static_cast<int>(std::min<qint64>(elapsed_.restart(), std::max(width(), 1)));
    } else {
        // Capping at the width (at least 1) means a stall of 2 s redraws the strip once around
        // instead of 2,000 columns.
        elapsed_.start();
    }
    Step(columns);
}

void ActivityGraphCtrl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Before the first step there is no image, so the area is plain black.
    if (image_.isNull()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    painter.drawImage(0, 0, image_);
}

// ---- NetworkStatusDlg ----

std::string NodeAndDeviceText(std::uint8_t address, DeviceList& devices) {
    // One snapshot serves the whole text, so node and devices come from the same moment.
    const DeviceList::Snapshot snapshot = devices.TakeSnapshot();
    std::string text;
    const auto node = std::find_if(snapshot.nodes.begin(), snapshot.nodes.end(),
                                   [&](const RVCNode& n) { return n.address == address; });
    if (node != snapshot.nodes.end()) {
        // With no node at the address the make and model are left out and the text starts with a
        // device line.
        text += node->make + "  " + node->model;
    }
    // Walking default addresses 0 to 254 orders the lines by them whatever the snapshot's order;
    // several devices with the same pair give one line.
    for (int d = 0; d <= 254; ++d) {
        const bool present =
            std::any_of(snapshot.devices.begin(), snapshot.devices.end(), [&](const RVCDevice& v) {
                return v.sourceAddress == address && v.defaultSourceAddress == d;
            });
        if (present) {
            // Each line starts with a space and CRLF so it begins on a new line; default address
            // 10 prints "DSA: 10 [0A]" and the type name.
            text += StrPrintf(" \r\nDSA: %d [%02X] %s", d, d,
                              rvc::DeviceTypeName(static_cast<std::uint8_t>(d)));
        }
    }
    return text;
}

// Made without a parent, so the window stands apart from the main window; with CustomizeWindowHint
// only the title hint is kept, so the title bar has no system buttons.
NetworkStatusDlg::NetworkStatusDlg(RVCManager& manager, DeviceList& devices, HubDialogs& dialogs,
                                   std::function<void(std::uint8_t, const std::string&)> runFile)
    : QDialog(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      manager_(manager),
      devices_(devices),
      dialogs_(dialogs),
      runFile_(std::move(runFile)) {
    setWindowTitle(QStringLiteral("Network Status"));
    setFixedSize(platform::DluSize(317, 252));
    setModal(false);

    grid_ = platform::PlaceControl(this, new StatusGridCtrl, kGrid, 7, 7, 150, 110);
    // The grid asks the manager cell by cell at each paint, so the colours follow the manager's
    // state at that moment.
    grid_->isActive = [this](std::uint8_t address) { return manager_.IsActive(address); };
    grid_->addressChosen = [this](std::uint8_t address) { OnAddressChosen(address); };

    auto readOnly = [this](int id, int x, int y) {
        auto* edit = platform::PlaceControl(this, new QLineEdit, id, x, y, 70, 13);
        edit->setReadOnly(true);
        return edit;
    };
    auto label = [this](const char* text, int x, int y) {
        platform::PlaceControl(this, new QLabel(QString::fromLatin1(text)), 0, x, y, 44, 10);
    };
    platform::PlaceControl(this, new QGroupBox(QStringLiteral("Network")), 0, 176, 4, 134, 48);
    label("Traffic", 184, 18);
    networkTraffic_ = readOnly(kNetworkTraffic, 232, 16);
    label("Average", 184, 34);
    networkAverage_ = readOnly(kNetworkAverage, 232, 32);

    platform::PlaceControl(this, new QGroupBox(QStringLiteral("Node")), 0, 176, 56, 134, 64);
    label("Address", 184, 70);
    nodeAddress_ = readOnly(kNodeAddress, 232, 68);
    label("Traffic", 184, 86);
    nodeTraffic_ = readOnly(kNodeTraffic, 232, 84);
    label("Average", 184, 102);
    nodeAverage_ = readOnly(kNodeAverage, 232, 100);

    nodeText_ = platform::PlaceControl(this, new QPlainTextEdit, kNodeText, 7, 134, 303, 76);
    nodeText_->setReadOnly(true);
    // The scroll bar is always there so the text width does not change when device lines overflow.
    nodeText_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto* run = platform::PlaceControl(this, new QPushButton(QStringLiteral("Run Module")),
                                       kRunModule, 176, 124, 64, 14);
    auto* ok =
        platform::PlaceControl(this, new QPushButton(QStringLiteral("OK")), kOk, 246, 124, 64, 14);
    // Keeps Run Module from becoming the button Enter presses when it has focus.
    run->setAutoDefault(false);
    connect(run, &QPushButton::clicked, this, [this] { OnRunModule(); });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    activity_ = platform::PlaceControl(this, new ActivityGraphCtrl, kActivity, 7, 216, 303, 29);
    activity_->takeRecent = [this] { return manager_.TakeRecentAddresses(); };

    refresh_ = new QTimer(this);
    connect(refresh_, &QTimer::timeout, this, [this] { Refresh(); });
    strip_ = new QTimer(this);
    // The precise timer keeps the 5 ms period close; Tick still counts real milliseconds.
    strip_->setTimerType(Qt::PreciseTimer);
    connect(strip_, &QTimer::timeout, activity_, [this] { activity_->Tick(); });

    // OK and Esc end the window; the next "Network Monitor" makes a new one.
    connect(this, &QDialog::finished, this, &QObject::deleteLater);
}

void NetworkStatusDlg::showEvent(QShowEvent* event) {
    // A later show after a hide neither restarts the timers nor resets the fields.
    if (!started_) {
        started_ = true;
        // Fitting once the window is shown rounds the placed grid to whole cells.
        grid_->FitToCells();
        refresh_->start(kRefreshMs);
        // With strip_ as context the delayed start is dropped if the timer is gone; the strip
        // begins one refresh period after the counts.
        QTimer::singleShot(kRefreshMs, strip_, [this] { strip_->start(kStripMs); });
        // Fills the node fields for the grid's starting choice, 249.
        OnAddressChosen(grid_->chosen());
    }
    QDialog::showEvent(event);
}

void NetworkStatusDlg::Refresh() {
    const AddressStats node = manager_.Stats(grid_->chosen());
    const AddressStats totals = manager_.Totals();
    // Traffic is the frames of the last statistics step, about a second;
    // the average is over the last five steps, five every 5 s.
    const auto traffic = [](std::uint32_t frames) {
        return QStringLiteral("%1 frames").arg(frames);
    };
    const auto average = [](std::uint32_t rate) { return QStringLiteral("%1 frames/s").arg(rate); };
    nodeTraffic_->setText(traffic(node.framesLastStep));
    nodeAverage_->setText(average(node.rate));
    networkTraffic_->setText(traffic(totals.framesLastStep));
    networkAverage_->setText(average(totals.rate));
    grid_->update();
}

void NetworkStatusDlg::OnAddressChosen(std::uint8_t address) {
    // Address 26 reads "26 [1A]".
    nodeAddress_->setText(platform::ToQString(StrPrintf("%d [%02X]", address, address)));
    activity_->SetChosen(address);
    nodeText_->setPlainText(platform::ToQtLines(NodeAndDeviceText(address, devices_)));
    // Scrolls to the end so the last device line shows.
    nodeText_->moveCursor(QTextCursor::End);
}

void NetworkStatusDlg::OnRunModule() {
    // The file runs for the address chosen at the click; cancelling the box, or a missing
    // runFile_, runs nothing.
    const std::uint8_t address = grid_->chosen();
    const std::optional<std::string> path = dialogs_.OpenFile(
        QStringLiteral("Run Module"), kNetworkStatusFileFilter, {}, HubDialogs::FileMode::Existing);
    if (path && runFile_) {
        runFile_(address, *path);
    }
}

}  // namespace qx::hub
