// Controls placed as a dialog template places them and anchored to the
// client area's right and bottom edges: each keeps its distance to an edge,
// or stretches with it. Below the template's size that works only so far;
// the floor is how far, so that a window never lays its controls out over
// each other or outside it (it scrolls instead).
#pragma once

#include <QRect>
#include <QSize>

#include <cstdint>
#include <vector>

namespace qx::platform {

// Anchor flags, as the resizing dialogs register them.
enum AnchorFlag : std::uint32_t {
    kAnchorMoveRight = 1,
    kAnchorMoveDown = 2,
    kAnchorStretchRight = 4,
    kAnchorStretchDown = 8,
};

// `rect` after the client size changed by `dx` and `dy`: a stretch takes
// precedence over a move on the same axis.
QRect AnchoredRect(QRect rect, std::uint32_t flags, int dx, int dy);

// How far each edge of a control follows the client's right or bottom
// edge: 0 stays, 1 keeps its distance to it; between, two controls stacked
// share the change (the top one's bottom and the lower one's top at 0.5).
struct EdgeShare {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
};
EdgeShare ShareOf(std::uint32_t flags);
QRect SharedRect(QRect rect, const EdgeShare& share, int dx, int dy);

struct AnchoredControl {
    QRect rect;  // at the template's size
    EdgeShare share;
    // A stretched side keeps at least this much.
    QSize least;
};

// Whether the controls, placed for `templateSize`, still work at `size`:
// each that was inside the client stays inside, controls that stood apart
// still do, and a stretched side keeps its least extent.
bool AnchorsFit(const std::vector<AnchoredControl>& controls, QSize templateSize, QSize size);

// The smallest client size, down from the template's, at which they fit:
// the width first, then the height at that width.
QSize AnchorFloor(const std::vector<AnchoredControl>& controls, QSize templateSize);

}  // namespace qx::platform
