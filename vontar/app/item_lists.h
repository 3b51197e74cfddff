// Two-column lists of report items: the label with its pending marker, and
// the value; the item rides in the row. Cells are written only when their
// text changes, so an unchanged list is not redrawn.
#pragma once

#include <QComboBox>
#include <QTreeWidget>

#include <functional>
#include <string>

namespace qx::vontar {
class ReportItem;
}

namespace qx::vontar {

// The system's fixed-pitch font at 9 points, for lists and status lines.
QFont ItemListFont();
// A two-column list in the fixed-pitch font, label column 0.6 and value
// column 0.4 of the usable width.
QTreeWidget* MakeItemList(QWidget* parent, int id, int x, int y, int width, int height);
void InsertItemRow(QTreeWidget* list, vontar::ReportItem* item,
                   const std::function<std::string(vontar::ReportItem&)>& value);
void RefreshItemRow(QTreeWidget* list, int row,
                    const std::function<std::string(vontar::ReportItem&)>& value);
vontar::ReportItem* RowItem(const QTreeWidgetItem* row);
// Widens labels and check boxes whose text needs more room than the layout
// gave them, as far as their neighbours allow, then shrinks the font of any
// still too long, so that no text is cut or hidden under another control.
void FitTexts(QWidget* page);
// The value text the serial page shows.
std::string DisplayValue(vontar::ReportItem& item);

// A drop-down list that tells when its list opens and closes, so that a
// refresh leaves an open list alone.
class ReportingComboBox : public QComboBox {
  public:
    using QComboBox::QComboBox;
    std::function<void()> onOpen;
    std::function<void()> onClose;
    void showPopup() override;
    void hidePopup() override;
};

}  // namespace qx::vontar
