/*
 * Checks a shown window against a fixed laptop screen and frame allowance. It then walks the
 * window's visible widgets and reports two kinds of problem: controls cut off by an ancestor or by
 * the window edge, and sibling controls whose drawn areas overlap. Each problem becomes one
 * readable line. Walk treats controls as leaves and recurses only into plain containers, so every
 * overlap test compares siblings within one parent. ShowActive and FocusedControl help tests show
 * a window, activate it and report where its focus sits.
 */
#include "tests/support/ui/screen_fit.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSizeGrip>
#include <QTabBar>
#include <QTextEdit>

#include <algorithm>

#include "tests/support/ui/qt_rig.h"

namespace qx::rig {

namespace {

// Names a widget by its Qt class, plus its object name when it has one, e.g. "QPushButton
// okButton", or just "QLabel" when unnamed.
std::string ControlName(const QWidget& widget) {
    const QString name = widget.objectName();
    return std::string(widget.metaObject()->className()) +
           (name.isEmpty() ? std::string() : " " + name.toStdString());
}

std::string SizeText(QSize size) {
    return std::to_string(size.width()) + " x " + std::to_string(size.height());
}

// Formats a rectangle as "x,y w x h": a rectangle at (10,20) sized 60 by 24 gives "10,20 60 x 24".
std::string RectText(QRect r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + SizeText(r.size());
}

// A control a person works with as one piece: its own parts are its own.
bool IsControl(const QWidget& w) {
    // Walk does not descend into these, so their inner children (a combo box's line edit, a view's
    // viewport or scroll bars) are never checked on their own.
    return qobject_cast<const QAbstractButton*>(&w) || qobject_cast<const QLineEdit*>(&w) ||
           qobject_cast<const QComboBox*>(&w) || qobject_cast<const QAbstractItemView*>(&w) ||
           qobject_cast<const QAbstractSpinBox*>(&w) || qobject_cast<const QTabBar*>(&w) ||
           qobject_cast<const QPlainTextEdit*>(&w) || qobject_cast<const QTextEdit*>(&w) ||
           qobject_cast<const QLabel*>(&w) || qobject_cast<const QProgressBar*>(&w) ||
           qobject_cast<const QMenuBar*>(&w) || qobject_cast<const QScrollBar*>(&w) ||
           qobject_cast<const QHeaderView*>(&w);
}

// The part of `control` that is in sight: its rectangle cut by every
// parent's, in the window's coordinates.
QRect InSight(const QWidget& control, const QWidget& window) {
    // Starts from the control's whole rectangle in window coordinates; each ancestor below the
    // window then clips it by intersection.
    QRect sight(control.mapTo(&window, QPoint(0, 0)), control.size());
    for (const QWidget* p = control.parentWidget(); p != nullptr && p != &window;
         p = p->parentWidget()) {
        // For example, a control at window (0,300) sized 100x40, inside a parent at (0,0) sized
        // 200x320, keeps (0,300) 100x20. That differs from its whole rectangle, so it is reported.
        sight &= QRect(p->mapTo(&window, QPoint(0, 0)), p->size());
    }
    // Clipping by the window's own rectangle catches controls lying past the window edge, since
    // the loop stops before the window.
    return sight & window.rect();
}

// Where a control draws: a label or a check box only where its text and
// box are, however wide its rectangle (a template gives them room to spare).
QRect Drawn(const QWidget& w) {
    // geometry() is in parent coordinates, so these rectangles only compare among siblings, which
    // is how Walk uses them.
    const QRect g = w.geometry();
    const bool text = qobject_cast<const QLabel*>(&w) != nullptr ||
                      qobject_cast<const QCheckBox*>(&w) != nullptr ||
                      qobject_cast<const QRadioButton*>(&w) != nullptr;
    if (!text) {
        return g;
    }
    // A 300 px wide label whose hint is 80 counts as 80 px wide. That lets a roomy label sit
    // beside another control without being called an overlap.
    const int used = std::min(w.sizeHint().width(), g.width());
    // right() is left + width - 1, hence the + 1: a rectangle at left 10 and width 300 has right
    // 309, and 80 used px start at x 230.
    return w.layoutDirection() == Qt::RightToLeft
               ? QRect(g.right() - used + 1, g.top(), used, g.height())
               : QRect(g.left(), g.top(), used, g.height());
}

void Walk(const QWidget& parent, const QWidget& window, std::vector<std::string>& out) {
    // Collects the direct children worth checking: visible ones that are not separate windows and
    // not size grips.
    std::vector<const QWidget*> shown;
    for (const QWidget* child : parent.findChildren<const QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow() || !child->isVisible() || qobject_cast<const QSizeGrip*>(child)) {
            continue;
        }
        shown.push_back(child);
    }
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const QWidget& a = *shown[i];
        // Controls are checked for being wholly in sight; containers are recursed into instead, so
        // their contents are checked against each other.
        if (IsControl(a)) {
            const QRect whole(a.mapTo(&window, QPoint(0, 0)), a.size());
            // Any clipping at all, even one pixel, is reported.
            if (InSight(a, window) != whole) {
                out.push_back(ControlName(a) + " is out of sight");
            }
        } else {
            Walk(a, window, out);
        }
        // A group box takes part in no overlap test, neither as the first of a pair nor as the
        // second.
        if (qobject_cast<const QGroupBox*>(&a)) {
            continue;
        }
        // Each unordered pair of siblings is tested once, and the message gives the intersection
        // of their drawn areas.
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
            const QWidget& b = *shown[j];
            if (!qobject_cast<const QGroupBox*>(&b) && Drawn(a).intersects(Drawn(b))) {
                out.push_back(ControlName(a) + " and " + ControlName(b) + " overlap at " +
                              RectText(Drawn(a) & Drawn(b)));
            }
        }
    }
}

}  // namespace

std::vector<std::string> FitProblems(const QWidget& window) {
    std::vector<std::string> out;
    const QScreen* screen = window.screen();
    // A wrong or missing screen is reported, but the frame and controls are still checked.
    if (screen == nullptr || screen->geometry().size() != kLaptopScreen) {
        out.push_back("the screen is " +
                      (screen != nullptr ? SizeText(screen->geometry().size()) : "missing") +
                      ", not " + SizeText(kLaptopScreen));
    }
    // The frame includes the window decoration. Each dimension is checked on its own: a 1200x760
    // frame fails on height alone.
    const QSize frame = window.frameGeometry().size();
    if (frame.width() > kLaptopFrameRoom.width() || frame.height() > kLaptopFrameRoom.height()) {
        out.push_back(ControlName(window) + " \"" + window.windowTitle().toStdString() +
                      "\": frame " + SizeText(frame) + ", room " + SizeText(kLaptopFrameRoom));
    }
    // The window serves both as the first parent and as the coordinate frame for every rectangle.
    Walk(window, window, out);
    return out;
}

bool ShowActive(QWidget& window) {
    window.show();
    // Each poll that finds another window active asks again for activation, because a window
    // closed just before may take activation back. The result is whatever WaitFor returns.
    return WaitFor([&] {
        if (QApplication::activeWindow() != &window) {
            window.activateWindow();
            return false;
        }
        return true;
    });
}

std::string FocusedControl(const QWidget& window) {
    const QWidget* focus = window.focusWidget();
    if (focus == nullptr) {
        return "(none)";
    }
    // An editable combo box's line edit stands for the box.
    if (focus->objectName().isEmpty() && qobject_cast<const QComboBox*>(focus->parentWidget())) {
        focus = focus->parentWidget();
    }
    // Named widgets give their bare object name; unnamed ones give their class alone.
    return focus->objectName().isEmpty() ? ControlName(*focus) : focus->objectName().toStdString();
}

}  // namespace qx::rig
