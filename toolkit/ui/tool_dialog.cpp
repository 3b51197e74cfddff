/*
 * Keeps the program-wide window title and builds titles from it, and ties a line edit to one data
 * item. DatumGauge wraps itself in a LineEditView and hands that view to the item under the model
 * lock. It takes the view back when it is rebound or destroyed.
 */
#include "toolkit/ui/tool_dialog.h"

#include "platform/ui/qt_text.h"
#include "toolkit/framework/tool_globals.h"
#include "toolkit/link/hub_watch.h"
#include "toolkit/model/datum.h"
#include "toolkit/model/target_watch.h"

namespace qx::toolkit {

namespace {

// A function-local static is created on first use, so SetToolTitle and ToolTitle share one string
// whatever the order of static setup.
std::string& Title() {
    static std::string title;
    return title;
}

}  // namespace

void LineEditView::SetText(const std::string& text) {
    // The QPointer becomes null once the edit is destroyed, so late updates are dropped.
    if (edit_) {
        edit_->setText(platform::ToQString(text));
    }
}

void SetToolTitle(std::string title) {
    Title() = std::move(title);
}

const std::string& ToolTitle() {
    return Title();
}

QString HubGoneTitle(const QString& title) {
    return platform::ToQString(kHubGoneNotice) + QStringLiteral(" - ") + title;
}

std::string VersionBeforeDash(std::string_view version) {
    // find returns npos when there is no dash, and substr(0, npos) keeps the whole text.
    return std::string(version.substr(0, version.find('-')));
}

QXToolDialog::QXToolDialog(int templateId, QWidget* parent)
    : platform::CResizingDialog(templateId, parent) {
    // A tool window opens at its template size every time.
    SetRememberSize(false);
}

void QXToolDialog::OnInitDialog() {
    platform::CResizingDialog::OnInitDialog();
    setWindowTitle(platform::ToQString(ToolTitle()));
}

DatumGauge::DatumGauge(QWidget* parent) : QLineEdit(parent) {}

DatumGauge::~DatumGauge() {
    Unbind();
}

void DatumGauge::Unbind() {
    if (item_ == nullptr) {
        return;
    }
    auto lock = LockModel();
    item_->UnbindEdit();
    item_ = nullptr;
    view_.reset();
}

void DatumGauge::Bind(Datum* item, const std::string& text) {
    Unbind();
    if (item != nullptr) {
        view_ = std::make_shared<LineEditView>(this);
        auto lock = LockModel();
        item_ = item;
        item_->BindEdit(view_);
    }
    setText(platform::ToQString(text));
}

}  // namespace qx::toolkit
