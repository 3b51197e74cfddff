// The sniffer views: every named value the target puts on the bus, one row
// per name with its latest value and count, drained from the dictionary's
// frame descriptions on the window's timer.
//
// SniffBoxMultiColumn shows each row as one line of fixed-pitch text, the
// lines wrapping into columns; SniffBoxReport shows the columns "Item",
// "Value" and "Count". Both keep their rows in a SniffTable.
#pragma once

#include <QListWidget>
#include <QTreeWidget>

#include "toolkit/model/sniff_table.h"

namespace qx::toolkit {

class SniffBoxMultiColumn : public QListWidget {
  public:
    explicit SniffBoxMultiColumn(QWidget* parent = nullptr);

    // "Courier New" (or the nearest fixed-pitch font) of `height` tenths of a point.
    void SetListFont(int height);
    // Takes the waiting pairs from the source (nothing without one, or
    // when the source is busy) and updates or appends their rows.
    void DrainReceived();
    void SetSource(DescriptionSource source) { source_ = std::move(source); }
    // Lists the rows again in name order.
    void SortRows();
    // Forgets every entry and row; later pairs start new rows at count 1.
    void ClearRows();
    // Every row still current reads "N/D", greyed, until its next update:
    // what it showed is no longer what the target says.
    void MarkStale();

    const SniffTable& table() const { return table_; }

  private:
    DescriptionSource source_;
    SniffTable table_;
};

class SniffBoxReport : public QTreeWidget {
  public:
    explicit SniffBoxReport(QWidget* parent = nullptr);

    void SetListFont(int height);
    // The font, then the three columns, each (width - 18) x its fraction.
    void SetFontAndColumns(int height, double itemFraction, double valueFraction,
                           double countFraction);
    void DrainReceived();
    void SetSource(DescriptionSource source) { source_ = std::move(source); }
    void SortRows();
    void ClearRows();
    void MarkStale();

    const SniffTable& table() const { return table_; }

  protected:
    // The rows are one line of one font, whatever their texts: a changed
    // cell is drawn again without the row's height being measured anew,
    // which the tree view does at every change of the top row.
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles) override;

  private:
    QTreeWidgetItem* AddRow(const SniffEntry& entry);
    // Greys the row's value and count while its entry is stale.
    void ShowStaleness(QTreeWidgetItem& row, const SniffEntry& entry);

    DescriptionSource source_;
    SniffTable table_;
};

}  // namespace qx::toolkit
