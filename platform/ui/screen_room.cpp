/*
 * Computes a window's largest allowed size from its screen's available geometry, less fixed
 * reserves for decorations.
 */
#include "platform/ui/screen_room.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace qx::platform {

QSize WindowRoom(const QWidget* window) {
    const QScreen* screen = window != nullptr ? window->screen() : nullptr;
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        // With no screen at all there is no limit, so FitToRoom leaves sizes unchanged.
        return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    const QSize free = screen->availableGeometry().size();
    // Clamped at zero; e.g. a 1366 x 728 free area gives 1354 x 686.
    return QSize(std::max(0, free.width() - kFrameReserve),
                 std::max(0, free.height() - kTitleBarReserve - kFrameReserve));
}

QSize FitToRoom(const QWidget* window, QSize size) {
    return size.boundedTo(WindowRoom(window));
}

}  // namespace qx::platform
