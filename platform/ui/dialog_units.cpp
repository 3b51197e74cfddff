#include "platform/ui/dialog_units.h"

#include <QApplication>
#include <QFontMetrics>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace qx::platform {

double DialogUnitFactor() {
    // A dialog unit down is an eighth of the font's height; using it across
    // too leaves a little room on the right of each text. The layouts hold
    // texts whose average character is up to 3.3 units wide: a font that is
    // wide for its height (DejaVu Sans) takes the unit from its width
    // instead, or its labels would be cut.
    static const double factor = [] {
        const QFontMetricsF metrics(QApplication::font());
        const double average = metrics.horizontalAdvance(QStringLiteral(
                                   "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                               52.0;
        return std::max(QFontMetrics(QApplication::font()).height() / 8.0, average / 3.3);
    }();
    return factor;
}

int Dlu(int units) {
    return static_cast<int>(std::lround(units * DialogUnitFactor()));
}

QRect DluRect(int x, int y, int width, int height) {
    // Edges are converted, not sizes, so that neighbouring controls stay
    // exactly as far apart as the layout draws them.
    const int left = Dlu(x);
    const int top = Dlu(y);
    return QRect(left, top, Dlu(x + width) - left, Dlu(y + height) - top);
}

QSize DluSize(int width, int height) {
    return QSize(Dlu(width), Dlu(height));
}

void SetControlId(QWidget* control, int id) {
    control->setObjectName(QString::number(id));
}

QWidget* FindControl(const QWidget* dialog, int id) {
    return FindControlAs<QWidget>(dialog, id);
}

}  // namespace qx::platform
