/*
 * Keeps the two sniffer views in step with their SniffTable. DrainReceived takes the waiting
 * description pairs from the source and lets the table apply them. The callback then either
 * appends a row for a new entry, recording its index in entry.row, or rewrites the row already
 * there. MarkStale rewrites and greys each affected row, SortRows rebuilds every row in the
 * table's order and renumbers entry.row, and ClearRows empties the table and the view together.
 * The list view draws each entry as SniffTable::LineText, while the tree view keeps name, value
 * and count in three cells, with the last two right-aligned.
 */
#include "toolkit/ui/sniff_box.h"

#include <QHeaderView>

#include "platform/ui/qt_text.h"
#include "toolkit/ui/list_font.h"
#include "toolkit/ui/one_line_rows.h"
#include "toolkit/values/value_text.h"

namespace qx::toolkit {

namespace {

// Hands the waiting pairs over; false when there is nothing to apply.
bool TakePairs(const DescriptionSource& source, DescriptionPairs& pairs) {
    // An empty source is never called and gives false; otherwise the source's own answer decides,
    // so a source that returns false skips this drain.
    return source && source(pairs);
}

QString CountText(std::int32_t count) {
    // For example, a count of 7 reads "[7]".
    return platform::ToQString(qx::values::FormatC("[%d]", count));
}

// A stale row's text is greyed; a current one takes the view's own colour.
QVariant StaleBrush(const QWidget& view, bool stale) {
    // An empty QVariant clears the ForegroundRole, so the view's own palette applies again.
    return stale ? QVariant(view.palette().brush(QPalette::Disabled, QPalette::Text)) : QVariant();
}

void SetIfDifferent(QTreeWidgetItem& row, int column, const QString& text) {
    // Only a changed text is set, so unchanged cells raise no data change on each drain.
    if (row.text(column) != text) {
        row.setText(column, text);
    }
}

}  // namespace

SniffBoxMultiColumn::SniffBoxMultiColumn(QWidget* parent) : QListWidget(parent) {
    setViewMode(QListView::ListMode);
    setFlow(QListView::TopToBottom);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
}

void SniffBoxMultiColumn::SetListFont(int height) {
    setFont(ListFont(height));
}

void SniffBoxMultiColumn::DrainReceived() {
    DescriptionPairs pairs;
    if (!TakePairs(source_, pairs)) {
        return;
    }
    table_.Apply(pairs, [this](SniffEntry& entry, bool added) {
        const QString text = platform::ToQString(SniffTable::LineText(entry));
        if (added) {
            // count() before addItem is the new row's index; entry.row must match the item's
            // position for later updates and MarkStale to find it.
            entry.row = count();
            addItem(text);
        } else if (QListWidgetItem* row = item(entry.row)) {
            row->setText(text);
            // An update clears the grey that MarkStale set.
            row->setData(Qt::ForegroundRole, QVariant());
        }
    });
}

void SniffBoxMultiColumn::MarkStale() {
    table_.MarkStale([this](SniffEntry& entry) {
        if (QListWidgetItem* row = item(entry.row)) {
            row->setText(platform::ToQString(SniffTable::LineText(entry)));
            row->setData(Qt::ForegroundRole, StaleBrush(*this, true));
        }
    });
}

void SniffBoxMultiColumn::SortRows() {
    // clear() deletes every item, so each entry.row is reassigned below in the new order.
    clear();
    for (SniffEntry* entry : table_.InOrder()) {
        entry->row = count();
        addItem(platform::ToQString(SniffTable::LineText(*entry)));
        item(entry->row)->setData(Qt::ForegroundRole, StaleBrush(*this, entry->stale));
    }
}

void SniffBoxMultiColumn::ClearRows() {
    table_.Clear();
    clear();
}

SniffBoxReport::SniffBoxReport(QWidget* parent) : QTreeWidget(parent) {
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setItemDelegate(new OneLineRowDelegate(this));
    setColumnCount(3);
    setHeaderLabels({QStringLiteral("Item"), QStringLiteral("Value"), QStringLiteral("Count")});
    headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    headerItem()->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    header()->setStretchLastSection(false);
}

void SniffBoxReport::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                 const QList<int>& roles) {
    // Calls the base view's version directly, bypassing QTreeView::dataChanged.
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

void SniffBoxReport::SetListFont(int height) {
    setFont(ListFont(height));
}

void SniffBoxReport::SetFontAndColumns(int height, double itemFraction, double valueFraction,
                                       double countFraction) {
    SetListFont(height);
    // 18 pixels are held back from the viewport width; a 418-pixel viewport with fractions 0.5,
    // 0.4 and 0.1 gives columns of 200, 160 and 40.
    const int room = viewport()->width() - 18;
    setColumnWidth(0, static_cast<int>(room * itemFraction));
    setColumnWidth(1, static_cast<int>(room * valueFraction));
    setColumnWidth(2, static_cast<int>(room * countFraction));
}

QTreeWidgetItem* SniffBoxReport::AddRow(const SniffEntry& entry) {
    // A new row shows the padded name and value; only an update in DrainReceived switches the
    // cells to the raw texts.
    auto* row = new QTreeWidgetItem(QStringList{platform::ToQString(entry.padded_name),
                                                platform::ToQString(entry.padded_value),
                                                CountText(entry.count)});
    row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    row->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    addTopLevelItem(row);
    ShowStaleness(*row, entry);
    return row;
}

void SniffBoxReport::ShowStaleness(QTreeWidgetItem& row, const SniffEntry& entry) {
    const QVariant brush = StaleBrush(*this, entry.stale);
    for (int column : {1, 2}) {
        // Comparing first keeps a row whose colour did not change from raising a data change.
        if (row.data(column, Qt::ForegroundRole) != brush) {
            row.setData(column, Qt::ForegroundRole, brush);
        }
    }
}

void SniffBoxReport::MarkStale() {
    table_.MarkStale([this](SniffEntry& entry) {
        if (QTreeWidgetItem* row = topLevelItem(entry.row)) {
            // Only the value cell is rewritten, from the entry's raw value as MarkStale left it;
            // the name and count stay as they were.
            SetIfDifferent(*row, 1, platform::ToQString(entry.raw_value));
            ShowStaleness(*row, entry);
        }
    });
}

void SniffBoxReport::DrainReceived() {
    DescriptionPairs pairs;
    if (!TakePairs(source_, pairs)) {
        return;
    }
    table_.Apply(pairs, [this](SniffEntry& entry, bool added) {
        if (added) {
            // topLevelItemCount() before AddRow is the new row's index, matching the position the
            // row is added at.
            entry.row = topLevelItemCount();
            AddRow(entry);
            return;
        }
        // After its first update a row shows the name and value in full.
        if (QTreeWidgetItem* row = topLevelItem(entry.row)) {
            SetIfDifferent(*row, 0, platform::ToQString(entry.raw_name));
            SetIfDifferent(*row, 1, platform::ToQString(entry.raw_value));
            SetIfDifferent(*row, 2, CountText(entry.count));
            ShowStaleness(*row, entry);
        }
    });
}

void SniffBoxReport::SortRows() {
    clear();
    for (SniffEntry* entry : table_.InOrder()) {
        // After clear() every row is added again, so each entry.row is renumbered in the table's
        // order.
        entry->row = topLevelItemCount();
        AddRow(*entry);
    }
}

void SniffBoxReport::ClearRows() {
    table_.Clear();
    clear();
}

}  // namespace qx::toolkit
