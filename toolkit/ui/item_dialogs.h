// The dialogs of the item lists: the two input dialogs of editing ("String
// Input", "List Input"), the child-data dialog and the clone warning dialog
// shown while a clone stage is stuck. Each carries the template's control
// ids as object names.
#pragma once

#include <QDialog>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

#include "toolkit/clone/item_list.h"
#include "toolkit/ui/tool_dialog.h"

class QComboBox;
class QLineEdit;
class QListWidget;
namespace qx::platform {
class FileChooser;
class WindowPrompter;
}  // namespace qx::platform

namespace qx::toolkit {

class Datum;
class DatumBoxReport;

// Results of the input dialogs besides Accepted (OK) and Rejected (Cancel).
inline constexpr int kAbandonChanges = 3;

// "String Input" (133) and, with choices, "List Input" (134): the current
// value in a read-only text (1024), the new one in an edit (1023) or a
// combo box that can be typed in (1025), each labelled; OK, Cancel and
// "Abandon Changes". It opens with the new value selected, so that what the
// technician types replaces it.
class InputValueDlg : public QDialog {
  public:
    enum : int {
        kOk = 1,
        kCancel = 2,
        kAbandon = 3,
        kEdit = 1023,
        kCurrent = 1024,
        kCombo = 1025,
        kCurrentLabel = 1026,
        kNewLabel = 1027,
    };

    InputValueDlg(const std::string& caption, const std::string& current,
                  const std::vector<std::string>& choices, QWidget* parent = nullptr);
    // The typed or chosen text.
    std::string Text() const;
    // What of the text has no Windows-1252 byte, or empty (UnheldCharacter).
    std::string Unheld() const;

  private:
    QLineEdit* edit_ = nullptr;
    QComboBox* combo_ = nullptr;
};

class InputStringDlg : public InputValueDlg {
  public:
    InputStringDlg(const std::string& caption, const std::string& current,
                   QWidget* parent = nullptr)
        : InputValueDlg(caption, current, {}, parent) {}
};

// `choices` must not be empty (an empty list gives the string dialog).
class InputListDlg : public InputValueDlg {
  public:
    InputListDlg(const std::string& caption, const std::string& current,
                 const std::vector<std::string>& choices, QWidget* parent = nullptr)
        : InputValueDlg(caption, current, choices, parent) {}
};

// "Clone Process Warning" (131): a modeless window whose buttons only set
// flags for the list to take at its next refresh; it never closes itself.
// Its owner is the list's window: the main window runs modal and would hold
// back every click and key of a window of no owner.
class CloneHangingDlg : public QDialog, public StuckStageDialog {
  public:
    enum : int { kText = 1004, kReboot = 1006, kList = 1015, kBypass = 1027, kAbort = 1028 };

    explicit CloneHangingDlg(QWidget* owner = nullptr);

    void SetText(const std::string& text) override;
    int ItemCount() const override;
    void SetItems(const std::vector<std::string>& descriptions) override;
    Buttons TakeButtons() override;

  protected:
    void reject() override {}
    void closeEvent(QCloseEvent* event) override;

  private:
    QLineEdit* text_;
    QListWidget* list_;
    Buttons pressed_;
};

// The base of the child-data dialogs: the item whose children are shown,
// the "Done" button (2) and the list (1026) anchored to the edges, and
// between them a line (1028) that says what became of the technician's
// writes: the main window's log, where it is also said, lies behind.
class ChildDatumDlg : public QXToolDialog {
  public:
    enum : int { kDone = 2, kList = 1026, kNotice = 1028 };

    ChildDatumDlg(Datum* item, QWidget* parent);
    ~ChildDatumDlg() override;

    Datum* item() const { return item_; }
    QLineEdit* notice() const { return notice_; }
    // Shows `line` in the child-data window open in front (the last one
    // opened); false when none is open.
    static bool ShowInFront(const std::string& line);

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    Datum* item_;
    QLineEdit* notice_;
};

// "Child Data" (136): the selected children of one item in a report list
// refreshed every 500 ms.
class ChildDatumReportDlg : public ChildDatumDlg {
  public:
    // `allChildren`: every child whatever the item's value, each once.
    ChildDatumReportDlg(Datum* item, qx::platform::WindowPrompter& prompter,
                        qx::platform::FileChooser& files, QWidget* parent = nullptr,
                        bool allChildren = false);
    ~ChildDatumReportDlg() override;

    DatumBoxReport* list() const { return list_; }

  protected:
    void OnInitDialog() override;

  private:
    DatumBoxReport* list_;
    QTimer timer_;
};

}  // namespace qx::toolkit
