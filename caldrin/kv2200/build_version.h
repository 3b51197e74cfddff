// Caldrin's build version, kept in this one place: the window title, the
// clone files' header, the information rows and the dictionary dumps all
// take it from here.
#pragma once

namespace qx::caldrin {

inline constexpr const char* kBuildVersion = "1.25.5-42-g4321150";

}  // namespace qx::caldrin
