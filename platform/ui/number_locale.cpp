/*
 * Forces C-style decimal points in both the C runtime and Qt.
 */
#include "platform/ui/number_locale.h"

#include <QLocale>

#include <clocale>

namespace qx::platform {

void KeepDecimalPoint() {
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale::c());
}

}  // namespace qx::platform
