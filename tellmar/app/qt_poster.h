// The window side of the framework's interfaces for a Qt program: effects
// posted to the event loop of the window thread (the framework's window
// layer's poster), and message boxes through the prompts.
#pragma once

#include "toolkit/framework/gui_poster.h"
#include "toolkit/ui/qt_tool_app.h"

namespace qx::tellmar {

using QtPoster = qx::toolkit::QtGuiPoster;

}  // namespace qx::tellmar
