/*
 * Shows each notifier message as a modal Qt warning box with no parent window.
 */
#include "tellmar/app/qt_poster.h"

#include <QMessageBox>

#include "platform/ui/qt_text.h"

namespace tellmar {

void QtMessageNotifier::ShowMessage(const std::string& caption, const std::string& text) {
    QMessageBox::warning(nullptr, ToQString(caption), ToQString(text));
}

}  // namespace tellmar
