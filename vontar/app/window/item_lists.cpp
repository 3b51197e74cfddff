/*
 * Helpers for two-column item lists: the left column shows a report item's label and the right a
 * value string from a caller-supplied function. Each row keeps the item's address in column 0's
 * user data. RowItem reads that address back, so RefreshItemRow can redraw a row in place,
 * touching only cells whose text changed. Also widens labels and check boxes to their size hints,
 * and a combo box reports when its popup opens and closes.
 */
#include "vontar/app/window/item_lists.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>

#include "hub/ui/dialog_units.h"
#include "hub/ui/qt_text.h"
#include "vontar/items/report_item.h"

namespace {

QFont FixedFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(9);
    return font;
}

void SetCell(QTreeWidgetItem* row, int column, const QString& text) {
    // Writes only when the text differs, so refreshing an unchanged row leaves the cell alone.
    if (row->text(column) != text) {
        row->setText(column, text);
    }
}

}  // namespace

QTreeWidget* MakeItemList(QWidget* parent, int id, int x, int y, int width, int height) {
    auto* list = PlaceControl(parent, new QTreeWidget, id, x, y, width, height);
    list->setColumnCount(2);
    list->setHeaderHidden(true);
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setFont(FixedFont());
    // Widths come from the geometry PlaceControl gave the list, less 18: a 300-wide list has 282
    // usable, split 169 and 112 after truncation.
    const int usable = list->geometry().width() - 18;
    list->setColumnWidth(0, static_cast<int>(usable * 0.6f));
    list->setColumnWidth(1, static_cast<int>(usable * 0.4f));
    return list;
}

void InsertItemRow(QTreeWidget* list, vontar::ReportItem* item,
                   const std::function<std::string(vontar::ReportItem&)>& value) {
    auto* row = new QTreeWidgetItem(list);
    row->setText(0, ToQString(item->LabelText(true)));
    row->setText(1, ToQString(value(*item)));
    row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    // Only the raw address is stored, so the item must outlive the row; RowItem casts it back.
    row->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(item)));
}

void RefreshItemRow(QTreeWidget* list, int row,
                    const std::function<std::string(vontar::ReportItem&)>& value) {
    QTreeWidgetItem* cells = list->topLevelItem(row);
    vontar::ReportItem* item = RowItem(cells);
    // Covers a row index out of range and a row with no stored address, whose user data reads as
    // zero.
    if (item == nullptr) {
        return;
    }
    SetCell(cells, 0, ToQString(item->LabelText(true)));
    SetCell(cells, 1, ToQString(value(*item)));
}

vontar::ReportItem* RowItem(const QTreeWidgetItem* row) {
    if (row == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<vontar::ReportItem*>(row->data(0, Qt::UserRole).value<quintptr>());
}

void FitTexts(QWidget* page) {
    for (QWidget* w : page->findChildren<QWidget*>()) {
        if (qobject_cast<QLabel*>(w) == nullptr && qobject_cast<QCheckBox*>(w) == nullptr) {
            continue;
        }
        const int wanted = w->sizeHint().width();
        // Only grows a widget, never shrinks it, and keeps its height.
        if (wanted > w->width()) {
            w->resize(wanted, w->height());
        }
    }
}

std::string DisplayValue(vontar::ReportItem& item) {
    return item.DisplayText();
}

void ReportingComboBox::showPopup() {
    // onOpen runs before the list shows and onClose after it hides, each only when set.
    if (onOpen) {
        onOpen();
    }
    QComboBox::showPopup();
}

void ReportingComboBox::hidePopup() {
    QComboBox::hidePopup();
    if (onClose) {
        onClose();
    }
}
