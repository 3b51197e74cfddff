// The prompts of platform/prompts.h as Qt shows them: message boxes with
// the program's captions and texts, the file dialog, a dialog's own modal
// loop (platform/ui/modal_runner.h).
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <string_view>

#include "platform/ui/modal_runner.h"

namespace qx::platform {

// A filter in the "label|pattern|label|pattern||" form to Qt's
// "label (patterns);;..." form. "*.*" becomes "*", which on Linux also
// matches a name without a dot.
QString QtFileFilter(std::string_view filter);

}  // namespace qx::platform

namespace qx::platform {

class QtPrompter : public WindowPrompter {
  public:
    explicit QtPrompter(QWidget* parent = nullptr) : parent_(parent) {}
    // Boxes opened here belong to `parent` (the main window, once made).
    void SetParent(QWidget* parent) { parent_ = parent; }

    BoxAnswer Ask(const BoxRequest& request) override;
    BoxAnswer AskWithDefault(const BoxRequest& request, BoxAnswer preset) override;
    int RunModal(QDialog& dialog) override;

  private:
    BoxAnswer Show(const BoxRequest& request, std::optional<BoxAnswer> preset);

    QPointer<QWidget> parent_;
};

class QtFileChooser : public FileChooser {
  public:
    explicit QtFileChooser(QWidget* parent = nullptr) : parent_(parent) {}
    void SetParent(QWidget* parent) { parent_ = parent; }

    std::optional<std::string> Choose(const FileRequest& request) override;

  private:
    QPointer<QWidget> parent_;
};

}  // namespace qx::platform
