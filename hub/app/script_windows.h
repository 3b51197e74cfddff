// The windows a running script opens besides its own: the menu chooser
// (MENU), the parameter entry (ASKFORPARAMS) and the graph window with its
// strip chart (GRAPHSTART, GRAPHITEM, GRAPHADVANCE).
#pragma once

#include <QDialog>
#include <QPixmap>
#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace qx::hub {

class MenuCommandDlg : public QDialog {
  public:
    enum ControlId { kList = 220, kOk = 1 };

    MenuCommandDlg(const std::string& menuText, QWidget* parent = nullptr);
    // The token of the selected line (empty without lines).
    const std::string& chosenToken() const { return chosenToken_; }
    QListWidget* list() const { return list_; }

  private:
    void TakeSelection();

    QListWidget* list_;
    std::string chosenToken_;
};

class ParamEntryDlg : public QDialog {
  public:
    enum ControlId { kEdit = 217, kOk = 1, kCancel = 2 };

    ParamEntryDlg(const std::string& parameterText, QWidget* parent = nullptr);
    std::string parameterText() const;
    QLineEdit* edit() const { return edit_; }

  private:
    QLineEdit* edit_;
};

// A strip chart of up to eight values on 0..100 that scrolls 4 pixels left
// on each advance. It keeps no history: its picture is its pixmap.
class CLineChartCtrl : public QWidget {
  public:
    explicit CLineChartCtrl(QWidget* parent = nullptr);

    // `colour` is 0x00BBGGRR. False when the item could not be added.
    bool AddItem(std::uint32_t colour);
    void SetItemValue(std::size_t index, std::uint32_t value);
    void Advance();
    const QPixmap& pixmap() const { return pixmap_; }
    std::size_t itemCount() const { return items_.size(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    struct Item {
        std::uint32_t colour;
        std::uint32_t minimum = 0;
        std::uint32_t maximum = 100;
        std::uint32_t value = 0;
        std::uint32_t previousValue = 0;
    };
    std::vector<Item> items_;
    QPixmap pixmap_;  // null until the first item
};

class GraphWindow : public QDialog {
  public:
    enum ControlId { kClose = 1, kChart = 224 };

    explicit GraphWindow(QWidget* parent = nullptr);
    // A chart 4 * x wide and y high, the window at the screen's top left.
    void SetChartSize(int x, int y);
    void EnableClose();
    CLineChartCtrl* chart() const { return chart_; }
    QPushButton* closeButton() const { return close_; }

  protected:
    // Escape closes the window at any time, as Close does.
    void reject() override { close(); }
    void closeEvent(QCloseEvent* event) override;

  private:
    QPushButton* close_;
    CLineChartCtrl* chart_;
};

}  // namespace qx::hub
