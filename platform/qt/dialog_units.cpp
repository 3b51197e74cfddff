#include "platform/qt/dialog_units.h"

#include <QApplication>
#include <QFontMetrics>

#include <cmath>

double DialogUnitFactor() {
    // A dialog unit down is an eighth of the font's height; using it across
    // too leaves a little room on the right of each text, never too little.
    static const double factor = QFontMetrics(QApplication::font()).height() / 8.0;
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
