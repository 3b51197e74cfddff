/*
 * Holds the small windows a running script opens. MenuCommandDlg lists a script menu's lines and
 * keeps the token of the current one, ParamEntryDlg edits the parameter text, and GraphWindow puts
 * a Close button over a CLineChartCtrl. The chart draws into an off-screen pixmap that Advance
 * scrolls left four pixels at a time. For each item it draws a segment from the previous value to
 * the current one, and paintEvent just copies the pixmap. SetItemValue only stores a value, so the
 * value shows once Advance runs.
 */
#include "hub/app/script_windows.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>

#include "hub/app/list_boxes.h"
#include "hub/script/script_engine.h"
#include "platform/ui/dialog_units.h"
#include "platform/ui/qt_text.h"

namespace qx::hub {

namespace {

const QColor kGridColour(0, 128, 0);

// Red is read from the low byte, green from the next and blue from the third; the top byte is
// ignored. Example: 0x0000FF gives pure red.
QColor FromColourRef(std::uint32_t colour) {
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>((colour >> 16) & 0xFF));
}

// One toggle for every chart of the program: every second advance draws a
// vertical grid line.
bool gridPhase = false;

}  // namespace

// ---- Menu ----

MenuCommandDlg::MenuCommandDlg(const std::string& menuText, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Script Menu"));
    setFixedSize(platform::DluSize(267, 90));
    list_ = platform::PlaceControl(this, new QListWidget, kList, 11, 10, 245, 50);
    SetTabStops(list_, 200);  // the tokens line up after their display strings
    auto* ok =
        platform::PlaceControl(this, new QPushButton(QStringLiteral("OK")), kOk, 108, 70, 50, 14);
    ok->setDefault(true);
    for (const std::string& line : MenuLines(menuText)) {
        list_->addItem(platform::ToQString(line));
    }
    // The first line is chosen from the start, so OK without a change returns its token. An empty
    // menu never sets chosenToken_.
    if (list_->count() > 0) {
        list_->setCurrentRow(0);
        TakeSelection();
    }
    connect(list_, &QListWidget::currentRowChanged, this, [this] { TakeSelection(); });
    // A double-click takes the current line again, then accepts.
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] {
        TakeSelection();
        accept();
    });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

void MenuCommandDlg::TakeSelection() {
    if (const QListWidgetItem* item = list_->currentItem()) {
        // MenuToken takes the token out of the line's text as shown in the list.
        chosenToken_ = MenuToken(platform::FromQString(item->text()));
    }
}

// ---- Parameters ----

ParamEntryDlg::ParamEntryDlg(const std::string& parameterText, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Script Parameter Entry"));
    setFixedSize(platform::DluSize(317, 66));
    platform::PlaceControl(this, new QLabel(QStringLiteral("Enter Script Parameters")), 0, 5, 10,
                           200, 10);
    edit_ = platform::PlaceControl(this, new QLineEdit(platform::ToQString(parameterText)), kEdit,
                                   5, 25, 305, 15);
    auto* cancel = platform::PlaceControl(this, new QPushButton(QStringLiteral("Cancel")), kCancel,
                                          105, 46, 50, 14);
    auto* ok =
        platform::PlaceControl(this, new QPushButton(QStringLiteral("OK")), kOk, 161, 46, 50, 14);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

std::string ParamEntryDlg::parameterText() const {
    return platform::FromQString(edit_->text());
}

// ---- Chart ----

CLineChartCtrl::CLineChartCtrl(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    QPalette background = palette();
    background.setColor(QPalette::Window, Qt::black);
    setPalette(background);
    setAutoFillBackground(true);
}

bool CLineChartCtrl::AddItem(std::uint32_t colour) {
    items_.push_back(Item{colour});
    // The pixmap is made by the first AddItem that finds the chart sized, filled black with a
    // green cross-hatch, and keeps that size afterwards. Items added while the chart has no size
    // leave the pixmap null, and Advance then does nothing.
    if (pixmap_.isNull() && width() > 0 && height() > 0) {
        pixmap_ = QPixmap(size());
        pixmap_.fill(Qt::black);
        QPainter painter(&pixmap_);
        painter.fillRect(pixmap_.rect(), QBrush(kGridColour, Qt::CrossPattern));
    }
    update();
    return true;
}

void CLineChartCtrl::SetItemValue(std::size_t index, std::uint32_t value) {
    // An index past the items is ignored.
    if (index >= items_.size()) {
        return;
    }
    Item& item = items_[index];
    item.previousValue = item.value;
    // Keeps the old value as the segment's start and clamps the new one into [minimum, maximum].
    // Example: with a range of 0 to 100, 250 is stored as 100.
    item.value = std::max(std::min(value, item.maximum), item.minimum);
}

void CLineChartCtrl::Advance() {
    if (pixmap_.isNull()) {
        return;
    }
    const int w = pixmap_.width();
    const int h = pixmap_.height();
    // Scrolls the whole picture four pixels left. The freed 4-pixel strip at the right edge is
    // cleared and given horizontal grid lines.
    pixmap_.scroll(-4, 0, pixmap_.rect());
    QPainter painter(&pixmap_);
    const QRect strip(w - 4, 0, 4, h);
    painter.fillRect(strip, Qt::black);
    painter.fillRect(strip, QBrush(kGridColour, Qt::HorPattern));
    // The toggle is shared, so the vertical lines follow the advances of all charts together, not
    // of this chart alone.
    gridPhase = !gridPhase;
    if (gridPhase) {
        painter.setPen(QPen(kGridColour, 1));
        painter.drawLine(w - 2, 0, w - 2, h);
    }
    for (const Item& item : items_) {
        const float range = static_cast<float>(item.maximum - item.minimum);
        auto y = [&](std::uint32_t v) {
            // Maps a value to a row counted from the top. Example: with a range of 100 and h of
            // 75, 0 maps to 75, 50 to 37 and 100 to 0.
            return static_cast<int>((range - static_cast<float>(v)) / range *
                                    static_cast<float>(h));
        };
        painter.setPen(QPen(FromColourRef(item.colour), 1));
        // Each item's segment crosses the new strip from x = w-5 to w-1, going from its previous
        // value to its current one.
        painter.drawLine(w - 5, y(item.previousValue), w - 1, y(item.value));
    }
    update();
}

void CLineChartCtrl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // With no pixmap yet, the chart paints plain black.
    if (pixmap_.isNull()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    painter.drawPixmap(0, 0, pixmap_);
}

// ---- Graph window ----

GraphWindow::GraphWindow(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Graph"));
    setAttribute(Qt::WA_DeleteOnClose);
    close_ = platform::PlaceControl(this, new QPushButton(QStringLiteral("Close")), kClose, 0, 0,
                                    185, 14);
    chart_ = platform::PlaceControl(this, new CLineChartCtrl, kChart, 0, 15, 185, 75);
    // Close stays disabled until the script calls GraphEnableClose.
    close_->setEnabled(false);
    connect(close_, &QPushButton::clicked, this, &QDialog::close);
}

void GraphWindow::SetChartSize(int x, int y) {
    move(0, 0);
    // Each unit of x is one 4-pixel advance, so the chart is 4*x by y pixels, plus room for the
    // button and borders. Example: x 50 and y 100 give a 211 by 155 window.
    setFixedSize(4 * x + 11, y + 55);
    close_->setGeometry(2, 2, 4 * x, 16);
    chart_->setGeometry(2, 20, 4 * x, y);
    raise();
    // This call is what makes the window appear; the constructor does not show it.
    show();
}

void GraphWindow::EnableClose() {
    close_->setEnabled(true);
}

void GraphWindow::closeEvent(QCloseEvent* event) {
    // Closed for good (not the dialog's hide-on-reject): the window goes.
    event->accept();
}

}  // namespace qx::hub
