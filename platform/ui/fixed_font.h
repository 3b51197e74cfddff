// A fixed-pitch font for windows whose text lines up in columns.
#pragma once

#include <QFont>

namespace qx::platform {

// "Courier New" where it exists, else the first of a few common
// fixed-pitch families that does, else the system's fixed font. Each
// candidate is measured, since a missing family resolves to whatever the
// font matcher picks, often a proportional one.
QFont FixedPitchFont(int pointSize);

// True when the font draws "i" as wide as "W".
bool DrawsFixedPitch(const QFont& font);

}  // namespace qx::platform
