// The window side of the framework's interfaces for a Qt program: effects
// posted to the event loop of the window thread (the framework's window
// layer's poster), and message boxes.
#pragma once

#include "platform/message_notifier.h"
#include "toolkit/link/gui_poster.h"
#include "toolkit/ui/qt_tool_app.h"

namespace tellmar {

using QtPoster = qx::toolkit::QtGuiPoster;

class QtMessageNotifier final : public qx::platform::MessageNotifier {
  public:
    void ShowMessage(const std::string& caption, const std::string& text) override;
};

}  // namespace tellmar
