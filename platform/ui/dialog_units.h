// Dialog layouts are given in dialog units, as the dialog templates of the
// windows were drawn. One factor converts them to pixels, the same across
// and down, taken from the height of the application's font, so that the
// texts fit whatever font the desktop gives.
//
// Controls carry their template id as object name, so that the windows and
// the tests find them by the numbers the layouts use.
#pragma once

#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

namespace qx::platform {

// Pixels per dialog unit.
double DialogUnitFactor();
int Dlu(int units);
QRect DluRect(int x, int y, int width, int height);
QSize DluSize(int width, int height);

void SetControlId(QWidget* control, int id);
QWidget* FindControl(const QWidget* dialog, int id);

template <class Control>
Control* FindControlAs(const QWidget* dialog, int id) {
    return dialog->findChild<Control*>(QString::number(id));
}

// Makes `control` a child of `parent` with the template's id and rectangle.
template <class Control>
Control* PlaceControl(QWidget* parent, Control* control, int id, int x, int y, int width,
                      int height) {
    control->setParent(parent);
    if (id != 0) {
        SetControlId(control, id);
    }
    control->setGeometry(DluRect(x, y, width, height));
    return control;
}

}  // namespace qx::platform
