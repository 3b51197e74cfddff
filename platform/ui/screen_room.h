// The room a window has on its screen. Windows open within it, so that on
// the smallest screens the programs are used on (a 1366 x 768 laptop) the
// title bar, the frame and every control are in sight.
#pragma once

#include <QSize>

class QWidget;

namespace qx::platform {

// What the window manager adds around a window that Qt learns only once it
// is shown: a title bar above, and the frame's edges.
inline constexpr int kTitleBarReserve = 30;
inline constexpr int kFrameReserve = 12;

// The screen's free area (without the task bar, where the desktop says where
// it is) less the title bar and the frame: the most a window's own size may
// be. The screen is the window's, else the primary one.
QSize WindowRoom(const QWidget* window);
// `size` cut down to `window`'s room.
QSize FitToRoom(const QWidget* window, QSize size);

}  // namespace qx::platform
