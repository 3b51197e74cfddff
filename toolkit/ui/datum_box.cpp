/*
 * Shows a list of Datum rows held by an ItemList model, in one of two Qt forms: a wrapping
 * multi-column list and a five-column report tree. Each widget owns a DatumBoxWindows, which gives
 * the model its dialogs, warnings, control enabling and log clearing, and an ItemList built with
 * that window side. AddItem appends to the model and to the widget in step, so model row numbers
 * are widget row numbers. ShowRow copies the model's RowView for a row into the widget's text and
 * icons. Clicks go to the model with the row and position, and the row is then shown again. The
 * context menu runs one of three save commands through the shared Run.
 */
#include "toolkit/ui/datum_box.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>

#include <algorithm>

#include "platform/prompts.h"
#include "platform/ui/dialog_units.h"
#include "platform/ui/qt_text.h"
#include "toolkit/framework/tool_globals.h"
#include "toolkit/model/datum.h"
#include "toolkit/ui/item_dialogs.h"
#include "toolkit/ui/list_font.h"
#include "toolkit/ui/one_line_rows.h"
#include "toolkit/ui/program_log.h"

namespace qx::toolkit {

namespace {

// The four 16 x 16 row icons: pending write, writable, children, command.
enum class Icon { kPending, kWritable, kChildren, kCommand };

// The four pixmaps are drawn once, on the first call, into a function-local static, so the
// returned references stay valid for the rest of the program. The array's order must follow the
// Icon enumerators, because the enum value is the index.
const QPixmap& IconPixmap(Icon icon) {
    static const QPixmap pixmaps[4] = {
        [] {  // pending write: an amber dot
            QPixmap p(16, 16);
            p.fill(Qt::transparent);
            QPainter paint(&p);
            paint.setRenderHint(QPainter::Antialiasing);
            paint.setBrush(QColor(230, 150, 0));
            paint.setPen(QColor(120, 70, 0));
            paint.drawEllipse(QRectF(3, 3, 10, 10));
            return p;
        }(),
        [] {  // writable: a green pencil stroke
            QPixmap p(16, 16);
            p.fill(Qt::transparent);
            QPainter paint(&p);
            paint.setRenderHint(QPainter::Antialiasing);
            paint.setPen(QPen(QColor(0, 130, 40), 3, Qt::SolidLine, Qt::RoundCap));
            paint.drawLine(QPointF(4, 12), QPointF(12, 4));
            return p;
        }(),
        [] {  // children: a blue triangle pointing right
            QPixmap p(16, 16);
            p.fill(Qt::transparent);
            QPainter paint(&p);
            paint.setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            path.moveTo(5, 3);
            path.lineTo(12, 8);
            path.lineTo(5, 13);
            path.closeSubpath();
            paint.fillPath(path, QColor(20, 80, 200));
            return p;
        }(),
        [] {  // command: a red square
            QPixmap p(16, 16);
            p.fill(Qt::transparent);
            QPainter paint(&p);
            paint.fillRect(QRect(4, 4, 8, 8), QColor(200, 30, 30));
            return p;
        }(),
    };
    return pixmaps[static_cast<int>(icon)];
}

// Maps a row's writable state to the icon for the rightmost spot. Any value other than kWritable
// or kCommand gets no icon.
const QPixmap* WritableIcon(int writable) {
    if (writable == Datum::kWritable) {
        return &IconPixmap(Icon::kWritable);
    }
    if (writable == Datum::kCommand) {
        return &IconPixmap(Icon::kCommand);
    }
    return nullptr;
}

// Each action's data holds the command id that Run switches on.
void AddCommands(QMenu& menu) {
    menu.addAction(QStringLiteral("Save TDEF File"))->setData(kSaveTdefFile);
    menu.addAction(QStringLiteral("Save Stage Summary File"))->setData(kSaveStageSummaryFile);
    menu.addAction(QStringLiteral("Save LogBox"))->setData(kSaveLogBox);
}

// Any id not listed here does nothing.
void Run(ItemList& model, qx::platform::FileChooser& files, int command) {
    switch (command) {
        case kSaveTdefFile:
            model.SaveTdefFile();
            break;
        case kSaveStageSummaryFile:
            model.SaveStageSummaryFile();
            break;
        case kSaveLogBox:
            SaveLogBox(files);
            break;
        default:
            break;
    }
}

// Opens the menu at the list's top-left corner moved 50 pixels right and
// down, and runs the chosen command.
template <class View>
void PopUp(View& view) {
    std::unique_ptr<QMenu> menu = view.MakeMenu();
    // exec returns null when the menu closes without a choice, and then nothing runs. The point is
    // mapped from view to screen coordinates, so the menu opens at a fixed place and not at the
    // cursor.
    if (QAction* chosen = menu->exec(view.mapToGlobal(QPoint(50, 50)))) {
        view.RunCommand(chosen->data().toInt());
    }
}

// Draws the multi-column form's icons over each row: the children icon at
// its left, then at right - 5 and right - 3 fortieths of the row the
// pending icon and the writable or command icon.
class RowIconDelegate final : public QStyledItemDelegate {
  public:
    // The box becomes the delegate's QObject parent, so Qt deletes the delegate with the box. The
    // const_cast serves only that parenting.
    explicit RowIconDelegate(const DatumBoxMultiColumn& box)
        : QStyledItemDelegate(const_cast<DatumBoxMultiColumn*>(&box)), box_(box) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The base class paints the text and the selection first, so the icons land on top of
        // them.
        QStyledItemDelegate::paint(painter, option, index);
        const RowView& view = box_.ViewOfRow(index.row());
        const QRect& rect = option.rect;
        // Integer fortieth of the row width. A 400-pixel row gives d = 10, which puts the pending
        // icon at right - 50 and the writable icon at right - 30.
        const int d = rect.width() / 40;
        const int right = rect.left() + rect.width();
        if (view.children) {
            painter->drawPixmap(rect.left(), rect.top(), IconPixmap(Icon::kChildren));
        }
        if (view.pending) {
            painter->drawPixmap(right - 5 * d, rect.top(), IconPixmap(Icon::kPending));
        }
        if (const QPixmap* icon = WritableIcon(view.writable)) {
            painter->drawPixmap(right - 3 * d, rect.top(), *icon);
        }
    }

  private:
    const DatumBoxMultiColumn& box_;
};

}  // namespace

// ---- the window side ----

DatumBoxWindows::DatumBoxWindows(QWidget& view, qx::platform::WindowPrompter& prompter,
                                 qx::platform::FileChooser& files)
    : view_(view), prompter_(prompter), files_(files) {}

// With no choices a free-text dialog is used, otherwise a list dialog. Accepted gives kOk with the
// text and the unheld flag, kAbandonChanges gives kAbandon, and any other result returns the
// EditAnswer as default-constructed.
EditAnswer DatumBoxWindows::AskValue(const std::string& caption, const std::string& current,
                                     const std::vector<std::string>& choices) {
    std::unique_ptr<InputValueDlg> dialog;
    if (choices.empty()) {
        dialog = std::make_unique<InputStringDlg>(caption, current, view_.window());
    } else {
        dialog = std::make_unique<InputListDlg>(caption, current, choices, view_.window());
    }
    const int result = prompter_.RunModal(*dialog);
    EditAnswer answer;
    if (result == QDialog::Accepted) {
        answer.button = EditAnswer::kOk;
        answer.text = dialog->Text();
        answer.unheld = dialog->Unheld();
    } else if (result == kAbandonChanges) {
        answer.button = EditAnswer::kAbandon;
    }
    return answer;
}

void DatumBoxWindows::ShowChildList(Datum* item) {
    // allChildren_ is passed on, so the child report follows the last SetAllChildren setting.
    ChildDatumReportDlg dialog(item, prompter_, files_, view_.window(), allChildren_);
    prompter_.RunModal(dialog);
}

void DatumBoxWindows::ShowWriteWarning(const std::string& line) {
    ChildDatumDlg::ShowInFront(line);
}

// The dialog is shown modeless before it is returned, and the caller's unique_ptr owns it.
std::unique_ptr<StuckStageDialog> DatumBoxWindows::CreateStuckStageDialog() {
    auto dialog = std::make_unique<CloneHangingDlg>(view_.window());
    dialog->show();
    return dialog;
}

void DatumBoxWindows::EnableControl(int id, bool enable) {
    // An id with no matching control is ignored.
    if (QWidget* control = platform::FindControl(view_.window(), id)) {
        control->setEnabled(enable);
    }
}

void DatumBoxWindows::ClearLog() {
    qx::toolkit::ClearLog();
}

// ---- multi-column form ----

DatumBoxMultiColumn::DatumBoxMultiColumn(qx::platform::WindowPrompter& prompter,
                                         qx::platform::FileChooser& files, QWidget* parent)
    : QListWidget(parent),
      windows_(*this, prompter, files),
      model_(std::make_unique<ItemList>(ItemList::Form::kMultiColumn, windows_.All())) {
    // ListMode with top-to-bottom flow and wrapping lays the rows out in columns that continue to
    // the right, which makes the multi-column form. Uniform item sizes spare Qt from measuring
    // each row.
    setViewMode(QListView::ListMode);
    setFlow(QListView::TopToBottom);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setItemDelegate(new RowIconDelegate(*this));
}

DatumBoxMultiColumn::~DatumBoxMultiColumn() = default;

Datum* DatumBoxMultiColumn::AddItem(Datum* item) {
    // The row index comes from the model. views_ grows to match it, so the at() call in ShowRow
    // stays in range.
    const int row = model_->AddItem(item);
    addItem(QString());
    views_.resize(static_cast<std::size_t>(row) + 1);
    ShowRow(row);
    return item;
}

void DatumBoxMultiColumn::ShowRow(int row) {
    RowView view = model_->ViewOf(row);
    // The text is set only when it differs, to avoid a needless change. If no item exists at that
    // row, only the stored view is updated.
    if (QListWidgetItem* line = item(row)) {
        const QString text = platform::ToQString(view.text);
        if (line->text() != text) {
            line->setText(text);
        }
    }
    // The stored view keeps this row's last RowView, which holds the icon state the delegate
    // draws.
    views_.at(static_cast<std::size_t>(row)) = std::move(view);
}

void DatumBoxMultiColumn::ShowAllRows() {
    for (int row = 0; row < count(); ++row) {
        ShowRow(row);
    }
    // The icons are painted by the delegate, not stored in the items, so a text change alone would
    // not repaint them.
    viewport()->update();
}

void DatumBoxMultiColumn::RefreshAll() {
    // Reads the time from the current globals' clock.
    RefreshAll(Globals().clock->MonotonicMs());
}

void DatumBoxMultiColumn::RefreshAll(std::uint64_t now) {
    model_->RefreshAll(now);
    // Icons change without the value text (a write becomes pending or is
    // confirmed), so every row's view is read again.
    ShowAllRows();
}

void DatumBoxMultiColumn::RequestNext() {
    model_->RequestNext();
}

void DatumBoxMultiColumn::SetListFont(int height, int trailingBlanks) {
    setFont(ListFont(height));
    model_->SetTrailingBlanks(trailingBlanks);
    // The trailing-blank setting changes the row texts, so every row is shown again.
    ShowAllRows();
}

std::unique_ptr<QMenu> DatumBoxMultiColumn::MakeMenu() {
    auto menu = std::make_unique<QMenu>(this);
    AddCommands(*menu);
    return menu;
}

void DatumBoxMultiColumn::RunCommand(int command) {
    Run(*model_, windows_.files(), command);
}

void DatumBoxMultiColumn::mousePressEvent(QMouseEvent* event) {
    QListWidget::mousePressEvent(event);
    // Only left presses reach the model.
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid()) {
        return;
    }
    const QRect rect = visualRect(index);
    // Passes the press's x position with the row's left edge and width, so the model decides which
    // part of the row was hit.
    model_->Click(index.row(), event->position().toPoint().x(), rect.left(), rect.width());
    // The row is shown again only if it still exists after Click.
    if (index.row() < count()) {
        ShowRow(index.row());
        viewport()->update();
    }
}

// Unlike a press, a double click with any button reaches the model.
void DatumBoxMultiColumn::mouseDoubleClickEvent(QMouseEvent* event) {
    QListWidget::mouseDoubleClickEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid()) {
        return;
    }
    const QRect rect = visualRect(index);
    model_->DoubleClick(index.row(), event->position().toPoint().x(), rect.left(), rect.width());
    ShowRow(index.row());
    viewport()->update();
}

// The event's position is ignored, and the menu opens at the fixed point that PopUp uses.
void DatumBoxMultiColumn::contextMenuEvent(QContextMenuEvent* /*event*/) {
    PopUp(*this);
}

// ---- report form ----

DatumBoxReport::DatumBoxReport(qx::platform::WindowPrompter& prompter,
                               qx::platform::FileChooser& files, QWidget* parent)
    : QTreeWidget(parent),
      windows_(*this, prompter, files),
      model_(std::make_unique<ItemList>(ItemList::Form::kReport, windows_.All())) {
    // The tree is flat, with no root decoration and no expanding.
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setItemDelegate(new OneLineRowDelegate(this));
    setItemsExpandable(false);
    setColumnCount(5);
    // Five columns, of which only Item and Value have titles. The three untitled columns hold the
    // icons.
    setHeaderLabels(
        {QString(), QStringLiteral("Item"), QStringLiteral("Value"), QString(), QString()});
    // The value header is right-aligned to match the value cells that AddItem aligns.
    headerItem()->setTextAlignment(kValue, Qt::AlignRight | Qt::AlignVCenter);
    header()->setStretchLastSection(false);
    header()->setMinimumSectionSize(18);
    setIconSize(QSize(16, 16));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

DatumBoxReport::~DatumBoxReport() = default;

Datum* DatumBoxReport::AddItem(Datum* item) {
    const int row = model_->AddItem(item);
    auto* line = new QTreeWidgetItem;
    // The item is added before ShowRow, because ShowRow finds its line through topLevelItem(row).
    line->setTextAlignment(kValue, Qt::AlignRight | Qt::AlignVCenter);
    addTopLevelItem(line);
    ShowRow(row, true);
    return item;
}

void DatumBoxReport::ShowRow(int row, bool texts) {
    QTreeWidgetItem* line = topLevelItem(row);
    if (line == nullptr) {
        return;
    }
    const RowView view = model_->ViewOf(row);
    if (texts) {
        line->setText(kItem, platform::ToQString(view.description));
        line->setText(kValue, platform::ToQString(view.value));
    }
    // The pixmap's cacheKey is kept in UserRole, so a column whose icon is unchanged does not get
    // a new QIcon. A null pixmap clears the icon only if one is set.
    const auto setIcon = [line](int column, const QPixmap* pixmap) {
        const bool has = !line->icon(column).isNull();
        if (pixmap == nullptr) {
            if (has) {
                line->setIcon(column, QIcon());
            }
            return;
        }
        if (!has || line->data(column, Qt::UserRole).value<qint64>() != pixmap->cacheKey()) {
            line->setIcon(column, QIcon(*pixmap));
            line->setData(column, Qt::UserRole, pixmap->cacheKey());
        }
    };
    setIcon(kChildren, view.children ? &IconPixmap(Icon::kChildren) : nullptr);
    setIcon(kPending, view.pending ? &IconPixmap(Icon::kPending) : nullptr);
    setIcon(kWritable, WritableIcon(view.writable));
}

void DatumBoxReport::ShowChanged(const std::vector<int>& rows) {
    // Every row's icons are refreshed, but only rows named in the list get their texts rewritten.
    // An empty list updates icons only. Each row is searched for in the list, so the cost is rows
    // times changed rows.
    for (int row = 0; row < topLevelItemCount(); ++row) {
        ShowRow(row, std::find(rows.begin(), rows.end(), row) != rows.end());
    }
}

void DatumBoxReport::RefreshAll() {
    RefreshAll(Globals().clock->MonotonicMs());
}

void DatumBoxReport::RefreshAll(std::uint64_t now) {
    // The model's RefreshAll returns the rows whose texts changed.
    ShowChanged(model_->RefreshAll(now));
}

void DatumBoxReport::RefreshRows() {
    ShowChanged(model_->RefreshRows());
}

void DatumBoxReport::RequestNext() {
    model_->RequestNext();
}

// Unlike the multi-column form, the rows are not shown again here.
void DatumBoxReport::SetListFont(int height, int trailingBlanks) {
    setFont(ListFont(height));
    model_->SetTrailingBlanks(trailingBlanks);
}

void DatumBoxReport::SetFontAndColumns(int height, int trailingBlanks, double itemFraction,
                                       double valueFraction) {
    SetListFont(height, trailingBlanks);
    itemFraction_ = itemFraction;
    valueFraction_ = valueFraction;
    // Example: a viewport 672 pixels wide with fractions 0.6 and 0.3 gives room 600, an item width
    // of 360 and a value width of 180. resizeEvent subtracts 54 instead, so the same viewport
    // there gives room 618, widths of 370 and 185.
    const int room = viewport()->width() - 72;
    setColumnWidth(kChildren, 18);
    setColumnWidth(kItem, static_cast<int>(room * itemFraction));
    setColumnWidth(kValue, static_cast<int>(room * valueFraction));
    setColumnWidth(kPending, 18);
    setColumnWidth(kWritable, 18);
}

void DatumBoxReport::resizeEvent(QResizeEvent* event) {
    QTreeWidget::resizeEvent(event);
    // Both fractions stay 0 until SetFontAndColumns runs, so resizes before that call leave the
    // widths to Qt.
    if (itemFraction_ > 0 || valueFraction_ > 0) {
        const int room = viewport()->width() - 54;
        setColumnWidth(kItem, static_cast<int>(room * itemFraction_));
        setColumnWidth(kValue, static_cast<int>(room * valueFraction_));
    }
}

void DatumBoxReport::SetAllChildren(bool all) {
    // The model and the window side get the same flag, and only the icons are redrawn.
    model_->SetAllChildren(all);
    windows_.SetAllChildren(all);
    ShowChanged({});
}

std::unique_ptr<QMenu> DatumBoxReport::MakeMenu() {
    auto menu = std::make_unique<QMenu>(this);
    AddCommands(*menu);
    return menu;
}

void DatumBoxReport::RunCommand(int command) {
    Run(*model_, windows_.files(), command);
}

void DatumBoxReport::mousePressEvent(QMouseEvent* event) {
    QTreeWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid()) {
        return;
    }
    const int row = index.row();
    // The pressed row is made current explicitly, and its column is passed on, so the model can
    // act on each column in its own way.
    setCurrentItem(topLevelItem(row));
    model_->ClickColumn(row, index.column());
    ShowRow(row, false);
    viewport()->update();
}

void DatumBoxReport::mouseDoubleClickEvent(QMouseEvent* event) {
    QTreeWidget::mouseDoubleClickEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid()) {
        // Only the row reaches the model; the column of a double click is not used.
        model_->DoubleClickRow(index.row());
        ShowRow(index.row(), false);
    }
    viewport()->update();
}

void DatumBoxReport::contextMenuEvent(QContextMenuEvent* /*event*/) {
    PopUp(*this);
}

}  // namespace qx::toolkit
