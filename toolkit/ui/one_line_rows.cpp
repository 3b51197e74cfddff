#include "toolkit/ui/one_line_rows.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QTransform>

namespace qx::toolkit {

namespace {

// Lines kept before they are all forgotten: some times what a list shows
// at once, so that a view of counts and values that keep changing (every
// link change brings new ones) holds a few hundred kilobytes, not megabytes.
constexpr qsizetype kMaxLines = 512;

}  // namespace

QSize OneLineRowDelegate::sizeHint(const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    if (option.font != size_font_) {
        size_font_ = option.font;
        sizes_.clear();
    }
    // An icon as the drawing finds one (QStyledItemDelegate::initStyleOption).
    const QVariant decoration = index.data(Qt::DecorationRole);
    const bool icon = decoration.isValid() && !decoration.isNull();
    const auto key = std::make_pair(index.column(), icon);
    const auto found = sizes_.find(key);
    if (found != sizes_.end()) {
        return found->second;
    }
    const QSize size = QStyledItemDelegate::sizeHint(option, index);
    sizes_.emplace(key, size);
    return size;
}

const QStaticText& OneLineRowDelegate::Line(const QString& text, const QFont& font) const {
    if (font != line_font_ || lines_.size() >= kMaxLines) {
        line_font_ = font;
        lines_.clear();
    }
    auto found = lines_.find(text);
    if (found == lines_.end()) {
        QStaticText line(text);
        line.setTextFormat(Qt::PlainText);
        line.setTextWidth(-1);
        line.prepare(QTransform(), font);
        found = lines_.insert(text, line);
    }
    return *found;
}

void OneLineRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    const QStyleOptionViewItem::ViewItemFeatures drawnByQt =
        QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasCheckIndicator |
        QStyleOptionViewItem::WrapText;
    if ((cell.features & drawnByQt) != 0 || cell.state.testFlag(QStyle::State_HasFocus) ||
        cell.text.isEmpty() || cell.text.contains(QChar::LineFeed)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QWidget* widget = cell.widget;
    const QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    // The margin Qt leaves each side of a cell's text.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect room = cell.rect.adjusted(margin, 0, -margin, 0);
    const QStaticText& line = Line(cell.text, cell.font);
    const QSizeF size = line.size();
    if (size.width() > room.width()) {
        // Qt elides it.
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    painter->save();
    painter->setClipRect(cell.rect);
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &cell, painter, widget);
    QPalette::ColorGroup group =
        cell.state.testFlag(QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !cell.state.testFlag(QStyle::State_Active)) {
        group = QPalette::Inactive;
    }
    painter->setPen(cell.palette.color(group, cell.state.testFlag(QStyle::State_Selected)
                                                  ? QPalette::HighlightedText
                                                  : QPalette::Text));
    painter->setFont(cell.font);
    // Placed as Qt places a line: in whole pixels down the row, and along
    // the room by the text's own (fractional) width.
    const QRect band =
        QStyle::alignedRect(cell.direction, cell.displayAlignment,
                            QSize(room.width(), static_cast<int>(size.height())), room);
    const Qt::Alignment across =
        QStyle::visualAlignment(cell.direction, cell.displayAlignment) & Qt::AlignHorizontal_Mask;
    qreal x = band.left();
    if (across.testFlag(Qt::AlignRight)) {
        x += room.width() - size.width();
    } else if (across.testFlag(Qt::AlignHCenter)) {
        x += (room.width() - size.width()) / 2;
    }
    painter->drawStaticText(QPointF(x, band.top()), line);
    painter->restore();
}

}  // namespace qx::toolkit
