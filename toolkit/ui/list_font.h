// The fixed-pitch font of the framework's lists.
#pragma once

#include <QFont>

#include "platform/ui/fixed_font.h"

namespace qx::toolkit {

// A list height in tenths of a point, rounded to whole points; 10 points
// when the height is unset.
inline QFont ListFont(int height) {
    return platform::FixedPitchFont(height > 0 ? (height + 5) / 10 : 10);
}

}  // namespace qx::toolkit
