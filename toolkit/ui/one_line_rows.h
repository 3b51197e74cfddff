// The report lists' rows are one line each, all of one height, in columns
// whose widths the list sets itself, and some of their cells change several
// times a second (a count, a value). Qt lays a cell's text out again each
// time it measures or draws it (four times for one drawing of a plain cell,
// once more for the top row's height): for these lists that costs more than
// the drawing itself. This delegate measures a cell once for its column,
// font and icon, and draws a plain text cell from a prepared line kept for
// its text; a cell with an icon, the focus, or a text wider than its room
// is drawn as Qt draws it.
#pragma once

#include <QFont>
#include <QHash>
#include <QStaticText>
#include <QStyledItemDelegate>

#include <map>
#include <utility>

namespace qx::toolkit {

class OneLineRowDelegate final : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

  private:
    // The prepared line of `text` in `font`; the lines of another font are
    // forgotten, and all of them once there are many (counts only grow).
    const QStaticText& Line(const QString& text, const QFont& font) const;

    mutable QFont size_font_;
    mutable std::map<std::pair<int, bool>, QSize> sizes_;
    mutable QFont line_font_;
    mutable QHash<QString, QStaticText> lines_;
};

}  // namespace qx::toolkit
