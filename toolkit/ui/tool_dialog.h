// QXToolDialog: the base of every resizable window of the framework tools
// (the programs' main windows, the child-data dialog). It is the platform's
// resizing dialog (anchored controls, size grip, never smaller than it
// opened) keeping no size between runs, titled with the program's title.
//
// DatumGauge: a text control that always shows the value of one data item.
#pragma once

#include <QLineEdit>
#include <QPointer>

#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/resizing_dialog.h"
#include "toolkit/framework/gui_poster.h"

namespace qx::toolkit {

class Datum;

// A one-line edit control as the framework's text view (a data item's
// value, the product identification); a control that is gone is skipped.
class LineEditView final : public TextView {
  public:
    explicit LineEditView(QLineEdit* edit) : edit_(edit) {}
    void SetText(const std::string& text) override;

  private:
    QPointer<QLineEdit> edit_;
};

// The program's window title ("KV2200 Tool v1.25.5", "Tellmar v2.2.0"),
// set once by the program before its first window opens.
void SetToolTitle(std::string title);
const std::string& ToolTitle();
// A window's title once the hub has gone: the notice first, where a narrow
// title bar still shows it, then the title it had.
QString HubGoneTitle(const QString& title);
// A build version up to, not including, its first "-" ("1.25.5-42-g43" ->
// "1.25.5"); the whole text when it has none.
std::string VersionBeforeDash(std::string_view version);

class QXToolDialog : public platform::CResizingDialog {
  public:
    explicit QXToolDialog(int templateId, QWidget* parent = nullptr);

  protected:
    // Sets the program's title; derived windows call it first.
    void OnInitDialog() override;
};

class DatumGauge : public QLineEdit {
  public:
    explicit DatumGauge(QWidget* parent = nullptr);
    ~DatumGauge() override;

    // Shows `text` now and the item's value text whenever it changes; a
    // previously bound item stops writing here.
    void Bind(Datum* item, const std::string& text);
    Datum* item() const { return item_; }

  private:
    void Unbind();

    Datum* item_ = nullptr;
    std::shared_ptr<TextView> view_;
};

}  // namespace qx::toolkit
