// What a window draws: every paint of its widgets, by class and object name
// (a control's id), from the moment it is made. A view that is told what it
// already shows must not draw it again.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>

#include <string>
#include <vector>

namespace qx::rig {

class PaintCount : public QObject {
  public:
    explicit PaintCount(QWidget& root) {
        root.installEventFilter(this);
        for (QWidget* w : root.findChildren<QWidget*>()) {
            w->installEventFilter(this);
        }
    }
    const std::vector<std::string>& seen() const { return seen_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            seen_.push_back(std::string(watched->metaObject()->className()) + " " +
                            watched->objectName().toStdString());
        }
        return false;
    }

  private:
    std::vector<std::string> seen_;
};

// Lets the windows lay out and draw what they have been asked to.
inline void SettlePaints() {
    for (int i = 0; i < 3; ++i) {
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }
}

}  // namespace qx::rig
