/*
 * Moves a dialog template's control rectangles when the client area differs from the template's
 * size by dx and dy, and finds how small that area may get. ShareOf turns anchor flags into edge
 * shares of 0 or 1, and SharedRect moves each edge by its share of the change. AnchorsFit tests
 * one size for all controls at once, and AnchorFloor walks down from the template's size with it.
 */
#include "platform/ui/anchor_layout.h"

#include <cmath>
#include <cstddef>

namespace qx::platform {

QRect AnchoredRect(QRect rect, std::uint32_t flags, int dx, int dy) {
    if (flags & kAnchorStretchRight) {
        // A stretch moves only the right edge, so the width changes; a move shifts both edges and
        // keeps the width.
        rect.setRight(rect.right() + dx);
    } else if (flags & kAnchorMoveRight) {
        rect.translate(dx, 0);
    }
    if (flags & kAnchorStretchDown) {
        rect.setBottom(rect.bottom() + dy);
    } else if (flags & kAnchorMoveDown) {
        rect.translate(0, dy);
    }
    return rect;
}

EdgeShare ShareOf(std::uint32_t flags) {
    EdgeShare share;
    if (flags & kAnchorStretchRight) {
        // With these shares SharedRect places a rectangle as AnchoredRect does for the same flags.
        share.right = 1;
    } else if (flags & kAnchorMoveRight) {
        share.left = share.right = 1;
    }
    if (flags & kAnchorStretchDown) {
        share.bottom = 1;
    } else if (flags & kAnchorMoveDown) {
        share.top = share.bottom = 1;
    }
    return share;
}

QRect SharedRect(QRect rect, const EdgeShare& share, int dx, int dy) {
    auto part = [](int delta, double share) {
        // lround rounds halves away from zero: dx -15 at share 0.5 gives -8, and two stacked
        // controls' shared edges, given the same share, move alike.
        return static_cast<int>(std::lround(delta * share));
    };
    return QRect(
        QPoint(rect.left() + part(dx, share.left), rect.top() + part(dy, share.top)),
        QPoint(rect.right() + part(dx, share.right), rect.bottom() + part(dy, share.bottom)));
}

bool AnchorsFit(const std::vector<AnchoredControl>& controls, QSize templateSize, QSize size) {
    const int dx = size.width() - templateSize.width();
    const int dy = size.height() - templateSize.height();
    const QRect before(QPoint(0, 0), templateSize);
    const QRect after(QPoint(0, 0), size);
    std::vector<QRect> moved;
    moved.reserve(controls.size());
    for (const AnchoredControl& c : controls) {
        const QRect r = SharedRect(c.rect, c.share, dx, dy);
        // Only a side whose two edges follow by different shares changes size, so only such a side
        // is held to its least extent; dx and dy are negative when shrinking.
        if (c.share.left != c.share.right && r.width() < c.least.width()) {
            return false;
        }
        if (c.share.top != c.share.bottom && r.height() < c.least.height()) {
            return false;
        }
        // A control already partly outside at the template's size is not held to stay inside.
        if (before.contains(c.rect) && !after.contains(r)) {
            return false;
        }
        moved.push_back(r);
    }
    for (std::size_t i = 0; i < controls.size(); ++i) {
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            // Controls drawn over each other on purpose (a frame and what it
            // holds, two that take turns) are no concern here.
            if (!controls[i].rect.intersects(controls[j].rect) && moved[i].intersects(moved[j])) {
                return false;
            }
        }
    }
    return true;
}

QSize AnchorFloor(const std::vector<AnchoredControl>& controls, QSize templateSize) {
    int width = templateSize.width();
    // Steps down one pixel at a time and stops at the first size that fails, never below 1, so the
    // floor never exceeds the template's size.
    while (width > 1 &&
           AnchorsFit(controls, templateSize, QSize(width - 1, templateSize.height()))) {
        --width;
    }
    int height = templateSize.height();
    while (height > 1 && AnchorsFit(controls, templateSize, QSize(width, height - 1))) {
        --height;
    }
    return QSize(width, height);
}

}  // namespace qx::platform
