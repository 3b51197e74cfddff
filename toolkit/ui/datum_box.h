// The item lists: thin views over the item-list model (toolkit/model). The
// model decides what a click does, what is edited and how cloning runs;
// these views draw its rows with their icons, pass clicks on, and give it
// the windows it asks for (input dialogs, the child-data dialog, the clone
// warning, file dialogs and questions through the prompts).
//
// DatumBoxMultiColumn shows each row as one fixed-pitch line, the lines
// wrapping into columns; DatumBoxReport shows the columns children icon,
// "Item", "Value", pending icon and writable icon. The host window calls
// RequestNext every 50 ms and RefreshAll every 500 ms, with its clock's
// time: the refresh steps the clone, the save and the compare.
#pragma once

#include <QListWidget>
#include <QTreeWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/modal_runner.h"
#include "toolkit/clone/item_list.h"

class QMenu;

namespace qx::toolkit {

// The item list's window side for one view; its file dialogs and
// questions are the prompts'.
class DatumBoxWindows final : public EditDialogs, public ItemListHost {
  public:
    DatumBoxWindows(QWidget& view, qx::platform::WindowPrompter& prompter,
                    qx::platform::FileChooser& files);

    EditAnswer AskValue(const std::string& caption, const std::string& current,
                        const std::vector<std::string>& choices) override;
    void ShowChildList(Datum* item) override;
    std::unique_ptr<StuckStageDialog> CreateStuckStageDialog() override;
    void EnableControl(int id, bool enable) override;
    void ClearLog() override;
    void ShowLog() override {
        if (show_log_) {
            show_log_();
        }
    }
    // In the child-data window open in front, if any (ChildDatumDlg).
    void ShowWriteWarning(const std::string& line) override;
    // What opens the program's log window, where it may be closed.
    void SetShowLog(std::function<void()> show) { show_log_ = std::move(show); }

    ItemList::Windows All() { return {&files_, &prompter_, this, this}; }
    // The child-data dialog lists every child, as its list's rule says.
    void SetAllChildren(bool all) { allChildren_ = all; }
    qx::platform::WindowPrompter& prompter() { return prompter_; }
    qx::platform::FileChooser& files() { return files_; }

  private:
    QWidget& view_;
    qx::platform::WindowPrompter& prompter_;
    qx::platform::FileChooser& files_;
    bool allChildren_ = false;
    std::function<void()> show_log_;
};

// The pop-up menu's commands.
enum DatumBoxCommand : int {
    kSaveTdefFile = 1033,
    kSaveStageSummaryFile = 1034,
    kSaveLogBox = 1035,
};

class DatumBoxMultiColumn : public QListWidget {
  public:
    DatumBoxMultiColumn(qx::platform::WindowPrompter& prompter, qx::platform::FileChooser& files,
                        QWidget* parent = nullptr);
    ~DatumBoxMultiColumn() override;

    ItemList& model() { return *model_; }
    // What opens the program's log window for a line that must be seen.
    void SetShowLog(std::function<void()> show) { windows_.SetShowLog(std::move(show)); }
    Datum* AddItem(Datum* item);
    void RefreshAll(std::uint64_t now);
    // At the program's clock.
    void RefreshAll();
    void RequestNext();
    // The fixed-pitch font of `height` tenths of a point and the blanks
    // that end each row text.
    void SetListFont(int height, int trailingBlanks);

    // What a row's icons show as of the last refresh.
    const RowView& ViewOfRow(int row) const { return views_.at(static_cast<std::size_t>(row)); }
    // The pop-up menu (right click) and its commands.
    std::unique_ptr<QMenu> MakeMenu();
    void RunCommand(int command);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void ShowRow(int row);
    void ShowAllRows();

    DatumBoxWindows windows_;
    std::unique_ptr<ItemList> model_;
    std::vector<RowView> views_;
};

class DatumBoxReport : public QTreeWidget {
  public:
    enum Column : int { kChildren = 0, kItem = 1, kValue = 2, kPending = 3, kWritable = 4 };

    DatumBoxReport(qx::platform::WindowPrompter& prompter, qx::platform::FileChooser& files,
                   QWidget* parent = nullptr);
    ~DatumBoxReport() override;

    ItemList& model() { return *model_; }
    Datum* AddItem(Datum* item);
    // Rows, and a step of the clone, the compare and the save at `now`.
    void RefreshAll(std::uint64_t now);
    // At the program's clock.
    void RefreshAll();
    // Rows only (the child-data dialog: its pending writes are the main list's).
    void RefreshRows();
    void RequestNext();
    void SetListFont(int height, int trailingBlanks);
    // The font and the five columns: 18 pixels, "Item" and "Value" sharing
    // the rest by the fractions, 18 and 18.
    void SetFontAndColumns(int height, int trailingBlanks, double itemFraction,
                           double valueFraction);
    // Rows open every child whatever their value (ItemList::SetAllChildren),
    // and so do the child-data dialogs they open.
    void SetAllChildren(bool all);

    std::unique_ptr<QMenu> MakeMenu();
    void RunCommand(int command);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void ShowRow(int row, bool texts);
    void ShowChanged(const std::vector<int>& rows);

    DatumBoxWindows windows_;
    std::unique_ptr<ItemList> model_;
    double itemFraction_ = 0;
    double valueFraction_ = 0;
};

}  // namespace qx::toolkit
