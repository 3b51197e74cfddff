/*
 * Builds and maintains the two-column report-item lists and fits control texts into their layout.
 * Each row stores its ReportItem pointer in column 0's user data; RowItem reads it back so that
 * RefreshItemRow can rewrite the row from the item. FitTexts widens labels and check boxes into
 * the free space that ReachLimit finds among their siblings, then shrinks the font of any text
 * that still does not fit. ReportingComboBox calls hooks around its popup so that callers can tell
 * when the list is open.
 */
#include "vontar/app/item_lists.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>

#include <algorithm>

#include "platform/ui/dialog_units.h"
#include "platform/ui/qt_text.h"
#include "vontar/items/report_item.h"

namespace qx::vontar {

namespace {

// The lower limit for FitTexts' font shrinking; a text may still overflow at this size.
constexpr double kSmallestPoints = 6.0;

void SetCell(QTreeWidgetItem* row, int column, const QString& text) {
    if (row->text(column) != text) {
        row->setText(column, text);
    }
}

}  // namespace

QFont ItemListFont() {
    // The fixed-pitch font keeps PadText's character counts lined up in columns.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(9);
    return font;
}

QTreeWidget* MakeItemList(QWidget* parent, int id, int x, int y, int width, int height) {
    auto* list = platform::PlaceControl(parent, new QTreeWidget, id, x, y, width, height);
    list->setColumnCount(2);
    list->setHeaderHidden(true);
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setFont(ItemListFont());
    // The columns share the width minus 18 pixels: a list 318 px wide has 300 usable, split into
    // 180 and 120.
    const int usable = list->geometry().width() - 18;
    list->setColumnWidth(0, static_cast<int>(usable * 0.6f));
    list->setColumnWidth(1, static_cast<int>(usable * 0.4f));
    return list;
}

void InsertItemRow(QTreeWidget* list, vontar::ReportItem* item,
                   const std::function<std::string(vontar::ReportItem&)>& value) {
    auto* row = new QTreeWidgetItem(list);
    row->setText(0, platform::ToQString(item->LabelText(true)));
    row->setText(1, platform::ToQString(value(*item)));
    row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    // The row does not own the item; the item must outlive the row, because RowItem hands the
    // pointer back for use.
    row->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(item)));
}

void RefreshItemRow(QTreeWidget* list, int row,
                    const std::function<std::string(vontar::ReportItem&)>& value) {
    QTreeWidgetItem* cells = list->topLevelItem(row);
    // topLevelItem gives null for a row index out of range, and RowItem then gives null, so
    // refreshing a missing row does nothing.
    vontar::ReportItem* item = RowItem(cells);
    if (item == nullptr) {
        return;
    }
    // The label is rewritten as well as the value, because its pending marker can change.
    SetCell(cells, 0, platform::ToQString(item->LabelText(true)));
    SetCell(cells, 1, platform::ToQString(value(*item)));
}

vontar::ReportItem* RowItem(const QTreeWidgetItem* row) {
    if (row == nullptr) {
        return nullptr;
    }
    // A row without user data reads as 0, so it gives a null item.
    return reinterpret_cast<vontar::ReportItem*>(row->data(0, Qt::UserRole).value<quintptr>());
}

namespace {

// How far a text control may reach towards the side its text grows to (the
// right, or the left for a right-to-left one, whose box keeps its place):
// up to the nearest sibling on its row, inside its group box and window.
int ReachLimit(const QWidget& control, bool leftwards) {
    constexpr int kGap = 2;
    const QWidget* parent = control.parentWidget();
    const QRect own = control.geometry();
    // A control without a parent gets its own edge as the limit, so it has no room to grow.
    if (parent == nullptr) {
        return leftwards ? own.left() : own.right();
    }
    // Growth starts bounded by the parent's edge, less the gap.
    int limit = leftwards ? kGap : parent->width() - kGap;
    for (const QWidget* sibling :
         parent->findChildren<const QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (sibling == &control || sibling->isHidden()) {
            continue;
        }
        const QRect other = sibling->geometry();
        if (qobject_cast<const QGroupBox*>(sibling) != nullptr) {
            // Only a group box that holds the control's top-left corner bounds it, kept 2 * kGap
            // inside the frame.
            if (other.contains(own.topLeft())) {
                limit = leftwards ? std::max(limit, other.left() + 2 * kGap)
                                  : std::min(limit, other.right() - 2 * kGap);
            }
            continue;
        }
        // Two controls are on the same row when their vertical extents overlap. Of those on the
        // growing side, the nearest one sets the limit through max or min.
        const bool sameRow = other.top() <= own.bottom() && other.bottom() >= own.top();
        if (sameRow && leftwards && other.right() < own.right()) {
            limit = std::max(limit, other.right() + kGap);
        } else if (sameRow && !leftwards && other.left() > own.left()) {
            limit = std::min(limit, other.left() - kGap);
        }
    }
    return limit;
}

}  // namespace

void FitTexts(QWidget* page) {
    // All descendants are searched, not only direct children, so labels inside tab pages and group
    // boxes are fitted too.
    for (QWidget* w : page->findChildren<QWidget*>()) {
        if (qobject_cast<QLabel*>(w) == nullptr && qobject_cast<QCheckBox*>(w) == nullptr) {
            continue;
        }
        const int wanted = w->sizeHint().width();
        if (wanted <= w->width()) {
            continue;
        }
        // Wider into the free room beside it, never over a neighbour; a
        // text that still does not fit gets a smaller font.
        const bool leftwards = w->layoutDirection() == Qt::RightToLeft;
        const QRect at = w->geometry();
        // The room is never less than the current width. For a label spanning x 10..49 with a
        // limit of 100, the room is 100 - 10 + 1 = 91, so a wanted width of 120 is cut to 91.
        const int room = std::max(at.width(), leftwards ? at.right() - ReachLimit(*w, true) + 1
                                                        : ReachLimit(*w, false) - at.left() + 1);
        const int width = std::min(wanted, room);
        // A right-to-left control keeps its right edge and grows to the left.
        w->setGeometry(leftwards ? at.right() - width + 1 : at.left(), at.top(), width,
                       at.height());
        QFont font = w->font();
        // The font shrinks in half-point steps until the text fits or reaches kSmallestPoints.
        while (w->sizeHint().width() > w->width() && font.pointSizeF() > kSmallestPoints) {
            font.setPointSizeF(font.pointSizeF() - 0.5);
            w->setFont(font);
        }
    }
}

std::string DisplayValue(vontar::ReportItem& item) {
    return item.DisplayText();
}

void ReportingComboBox::showPopup() {
    // The hook runs before the list opens, so a refresh it triggers already sees the list as open.
    // Either hook may be left empty.
    if (onOpen) {
        onOpen();
    }
    QComboBox::showPopup();
}

void ReportingComboBox::hidePopup() {
    // The close hook runs only after the list has closed.
    QComboBox::hidePopup();
    if (onClose) {
        onClose();
    }
}

}  // namespace qx::vontar
