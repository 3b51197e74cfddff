/*
 * Drives Qt widgets inside the test process. Application builds the single QApplication on first
 * use, and ModalGuard and QtTest make sure it exists before they start. Clicks, modal answers and
 * waits all act through the event loop, so they take effect only while it turns, either inside
 * WaitFor or inside a dialog's exec(). ClippedTexts walks the visible widgets under a root and
 * measures each text with that widget's font and style metrics. ModalGuard checks the active modal
 * window every 20 ms and closes one that has stayed open past its limit.
 */
#include "tests/support/ui/qt_rig.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTest>
#include <QTextDocument>

#include <cstdlib>
#include <filesystem>

#include "platform/ui/qt_text.h"
#include "tests/kit/wait.h"

namespace qx::rig {

QApplication& Application() {
    // A function-local static is made once, even with calls from several threads, and the
    // QApplication is never deleted, so it lives until the program exits.
    static QApplication* app = [] {
        // Offscreen on the laptop screen unless the test was told otherwise.
        ::setenv("QT_QPA_PLATFORM", "offscreen:configfile=" QX_LAPTOP_SCREEN, 0);
        // These are static because QApplication keeps referring to argc and argv for as long as it
        // lives.
        static int argc = 1;
        static char name[] = "qx_window_tests";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *app;
}

QWidget* FindById(const QWidget& root, int id) {
    return FindByIdAs<QWidget>(root, id);
}

bool Click(QWidget* control, std::chrono::milliseconds wait) {
    if (control == nullptr) {
        return false;
    }
    // The QPointer becomes null if the control is deleted during the wait, so ready() never reads
    // a dead widget.
    const QPointer<QWidget> alive(control);
    const auto ready = [&] { return alive != nullptr && alive->isVisible() && alive->isEnabled(); };
    // A control that is already visible and enabled is clicked at once, without turning the event
    // loop.
    if (!ready() && !WaitFor(ready, wait)) {
        return false;
    }
    QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
    return true;
}

bool DoubleClickRow(QAbstractItemView& view, int row, int column) {
    const QModelIndex index = view.model() ? view.model()->index(row, column) : QModelIndex();
    if (!index.isValid()) {
        return false;
    }
    // Scrolling first puts the row inside the viewport, so the point computed next lands on it.
    view.scrollTo(index);
    const QPoint at = view.visualRect(index).center();
    // A single click comes first and selects the row, the way a person's double-click begins.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, at);
    return true;
}

void WhenModal(std::function<void(QWidget&)> action) {
    // Tried until the modal loop is up, so that an action set before a
    // slow exec() still finds its dialog.
    auto* timer = new QTimer(&Application());
    timer->setInterval(5);
    // Shared, so that every copy of the lambda reads the same start time.
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    QObject::connect(timer, &QTimer::timeout, timer, [timer, action, started] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr) {
            // The timer is stopped before the action runs, so an action that turns the event loop
            // or opens a loop of its own does not fire this handler a second time.
            timer->stop();
            timer->deleteLater();
            action(*modal);
        } else if (started->elapsed() > 10000) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no modal dialog came for the answer prepared";
        }
    });
    timer->start();
}

void FillAndAccept(std::function<void(QDialog&)> fill) {
    WhenModal([fill](QWidget& modal) {
        auto* dialog = qobject_cast<QDialog*>(&modal);
        if (dialog == nullptr) {
            ADD_FAILURE() << "the modal window is no dialog";
            return;
        }
        fill(*dialog);
        dialog->accept();
    });
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    // Between checks, pending events are handled for up to 10 ms and then 2 ms more are waited, so
    // timers, posted clicks and queued signals run during the wait.
    return kit::WaitUntil(done, kit::Patient(limit), [] {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(2);
    });
}

std::string Grab(QWidget& widget, const std::string& name) {
    const std::filesystem::path folder = QX_ARTEFACT_DIR;
    std::error_code error;
    // The error_code overload does not throw; if the folder cannot be made, save fails and an
    // empty path is returned.
    std::filesystem::create_directories(folder, error);
    const std::string path = (folder / (name + ".png")).string();
    return widget.grab().save(QString::fromStdString(path), "PNG") ? path : std::string();
}

// ---- clipped texts ----

namespace {

std::string NameOf(const QWidget& widget) {
    // For example "QPushButton 1001", or "QLabel (no id)" when the widget has no object name.
    const QString name = widget.objectName();
    return std::string(widget.metaObject()->className()) + " " +
           (name.isEmpty() ? std::string("(no id)") : name.toStdString());
}

// Texts without the & of a mnemonic (&& stands for one &).
QString Shown(QString text) {
    // "Save && &Quit" becomes "Save \x01 &Quit", then "Save \x01 Quit", then "Save & Quit";
    // swapping && out first keeps the removal from eating the escaped &.
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

int LineWidth(const QFontMetrics& metrics, const QString& text) {
    // A multi-line text needs as much as its widest line, so "ab\nabcd" is measured as "abcd".
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    return widest;
}

void Report(std::vector<std::string>& out, const QWidget& widget, const QString& text, int needs,
            int has, const std::string& where = {}) {
    // Only a text that needs more than it has is reported; an exact fit passes.
    if (needs > has) {
        out.push_back(NameOf(widget) + where + ": \"" + platform::FromQString(text) + "\" needs " +
                      std::to_string(needs) + " px, has " + std::to_string(has));
    }
}

void CheckLabel(std::vector<std::string>& out, const QLabel& label) {
    const QString text = label.text();
    // Rich text is drawn at a width unlike the plain string's, so it is not judged, and AutoText
    // that Qt takes for rich text is skipped as well.
    if (text.isEmpty() || label.textFormat() == Qt::RichText ||
        (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(text))) {
        return;
    }
    const QRect room = label.contentsRect();
    const QFontMetrics metrics(label.font());
    // & is stripped only when the label has a buddy, the one case where QLabel treats it as a
    // mnemonic rather than drawing it.
    const QString shown = label.buddy() ? Shown(text) : text;
    if (label.wordWrap()) {
        // Wrapped: the height tells.
        const QRect needed = metrics.boundingRect(QRect(0, 0, room.width(), 100000),
                                                  Qt::TextWordWrap | int(label.alignment()), shown);
        Report(out, label, text, needed.height(), room.height(), " (height)");
        return;
    }
    Report(out, label, text, LineWidth(metrics, shown), room.width());
}

void CheckButton(std::vector<std::string>& out, const QAbstractButton& button) {
    const QString text = Shown(button.text());
    if (text.isEmpty()) {
        return;
    }
    const QFontMetrics metrics(button.font());
    const int textWidth = LineWidth(metrics, text);
    int needs = textWidth;
    // Check boxes and radio buttons need their indicator plus the gap between it and the text.
    if (qobject_cast<const QCheckBox*>(&button) || qobject_cast<const QRadioButton*>(&button)) {
        const bool check = qobject_cast<const QCheckBox*>(&button) != nullptr;
        const QStyle* style = button.style();
        needs += style->pixelMetric(
                     check ? QStyle::PM_IndicatorWidth : QStyle::PM_ExclusiveIndicatorWidth,
                     nullptr, &button) +
                 style->pixelMetric(
                     check ? QStyle::PM_CheckBoxLabelSpacing : QStyle::PM_RadioButtonLabelSpacing,
                     nullptr, &button);
    } else if (qobject_cast<const QPushButton*>(&button)) {
        // The frame and margins the style draws around a push button's text.
        const int margin = button.style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, &button);
        const int frame =
            button.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &button);
        // The button margin is counted once and the frame once for each side.
        needs += margin + 2 * frame;
        if (!button.icon().isNull()) {
            // The icon's width plus a 4 px gap between it and the text.
            needs += button.iconSize().width() + 4;
        }
    }
    // The message shows the text as set, & included, but the width was measured on the shown text.
    Report(out, button, button.text(), needs, button.width());
}

void CheckLineEdit(std::vector<std::string>& out, const QLineEdit& edit) {
    // Only Normal echo is judged: other modes draw something other than the text, or nothing.
    const QString text = edit.echoMode() == QLineEdit::Normal ? edit.text() : QString();
    if (text.isEmpty()) {
        return;
    }
    const QMargins margins = edit.textMargins();
    // The frame and the editor's own 2 px each side.
    const int frame = edit.hasFrame()
                          ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &edit)
                          : 0;
    // Width 100 with a 1 px frame and no text margins leaves 100 - 2 - 4 = 94 px.
    const int room = edit.width() - 2 * frame - 4 - margins.left() - margins.right();
    Report(out, edit, text, QFontMetrics(edit.font()).horizontalAdvance(text), room);
}

void CheckTabs(std::vector<std::string>& out, const QTabBar& bar) {
    const QFontMetrics metrics(bar.font());
    for (int i = 0; i < bar.count(); ++i) {
        const QString text = Shown(bar.tabText(i));
        // The style pads a tab's text by its horizontal overlap each side.
        const int padding = bar.style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, &bar);
        Report(out, bar, bar.tabText(i), metrics.horizontalAdvance(text) + padding,
               bar.tabRect(i).width(), " tab " + std::to_string(i));
    }
}

void CheckCells(std::vector<std::string>& out, const QAbstractItemView& view) {
    const QAbstractItemModel* model = view.model();
    if (model == nullptr) {
        return;
    }
    const QRect viewport = view.viewport()->rect();
    const QFontMetrics metrics(view.font());
    // Held in a std::function so the lambda can call itself for child rows.
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int row = 0; row < model->rowCount(parent); ++row) {
            for (int column = 0; column < model->columnCount(parent); ++column) {
                const QModelIndex index = model->index(row, column, parent);
                const QString text = index.data(Qt::DisplayRole).toString();
                // visualRect is in viewport coordinates, the same as viewport, so the two can be
                // compared directly.
                const QRect cell = view.visualRect(index);
                // Only what can be seen: rows scrolled away are not judged,
                // nor are texts the view elides on purpose in a too-narrow
                // column the user can widen.
                if (text.isEmpty() || !cell.intersects(viewport)) {
                    continue;
                }
                int room = cell.width();
                // A cell with a decoration loses the icon's width plus 4 px from its room.
                if (!index.data(Qt::DecorationRole).isNull()) {
                    room -= view.iconSize().width() + 4;
                }
                // A cell's text is drawn with a small margin each side.
                const int margin =
                    view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
                // Room is capped at what is visible to the right of the cell's left edge: a cell
                // at x = 300 in a viewport whose right edge is 399 has at most 100 px, however
                // wide its column.
                Report(out, view, text, LineWidth(metrics, text) + 2 * margin,
                       std::min(room, viewport.right() - cell.left() + 1),
                       " row " + std::to_string(row) + " column " + std::to_string(column));
            }
            // Children are found through column 0 only, which is where a tree hangs them.
            if (model->hasChildren(model->index(row, 0, parent))) {
                walk(model->index(row, 0, parent));
            }
        }
    };
    walk(QModelIndex());
}

}  // namespace

std::vector<std::string> ClippedTexts(const QWidget& root) {
    std::vector<std::string> out;
    // The root is judged too, as well as every descendant findChildren returns.
    QList<const QWidget*> widgets{&root};
    for (const QWidget* child : root.findChildren<const QWidget*>()) {
        widgets.push_back(child);
    }
    for (const QWidget* widget : widgets) {
        // isVisible is false as well when any ancestor is hidden, so whole hidden pages are
        // skipped.
        if (!widget->isVisible()) {
            continue;
        }
        // The first kind that matches decides which check a widget gets; widgets of other classes
        // are not judged.
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            CheckLabel(out, *label);
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
            CheckButton(out, *button);
        } else if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) {
            CheckLineEdit(out, *edit);
        } else if (const auto* tabs = qobject_cast<const QTabBar*>(widget)) {
            CheckTabs(out, *tabs);
        } else if (const auto* view = qobject_cast<const QAbstractItemView*>(widget)) {
            CheckCells(out, *view);
        }
    }
    return out;
}

// ---- modal guard ----

ModalGuard::ModalGuard(std::chrono::milliseconds limit) : limit_(limit) {
    // Makes sure the QApplication exists before the timer is set up.
    Application();
    timer_.setInterval(20);
    // Check runs only while an event loop turns, for example inside WaitFor or a dialog's exec().
    QObject::connect(&timer_, &QTimer::timeout, [this] { Check(); });
    timer_.start();
}

ModalGuard::~ModalGuard() {
    timer_.stop();
}

void ModalGuard::Check() {
    QWidget* modal = QApplication::activeModalWidget();
    // A change of modal window, or none, restarts the clock, so the limit runs from the first tick
    // that saw this window, at most 20 ms after it opened.
    if (modal != seen_) {
        seen_ = modal;
        since_ = std::chrono::steady_clock::now();
        return;
    }
    // With the 2 s default, a window still open 2 s after it was first seen is failed; with no
    // modal window there is nothing to judge.
    if (modal == nullptr || std::chrono::steady_clock::now() - since_ < limit_) {
        return;
    }
    ADD_FAILURE() << "a modal window no one answers: " << NameOf(*modal) << " \""
                  << platform::FromQString(modal->windowTitle()) << "\"";
    // Cleared so that a window still open after this restarts its clock on the next tick instead
    // of failing again at once.
    seen_ = nullptr;
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        // reject() ends the dialog's exec() with Rejected; any other modal window is closed.
        dialog->reject();
    } else {
        modal->close();
    }
}

QtTest::QtTest() {
    // Members are built before this body runs, so guard_ has already made the application; this
    // call leaves it as it is.
    Application();
}

// Destroying guard_ stops its timer, so no check runs after the test ends.
QtTest::~QtTest() = default;

}  // namespace qx::rig
