// The window side of the framework's interfaces for a Qt program: effects
// posted to the event loop of the window thread, and message boxes.
#pragma once

#include <QObject>

#include "toolkit/link/gui_poster.h"

namespace tellmar {

class QtPoster final : public GuiPoster {
  public:
    // Effects run on the thread that makes the poster (the window thread).
    void Post(std::function<void()> effect) override;

  private:
    QObject context_;
};

class QtMessageNotifier final : public MessageNotifier {
  public:
    void ShowMessage(const std::string& caption, const std::string& text) override;
};

}  // namespace tellmar
