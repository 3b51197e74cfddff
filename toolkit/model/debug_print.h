// Developer-console printouts. No framework program opens a console, so
// they go nowhere; the calls stay where the printouts belong.
#pragma once

#include <string_view>

namespace qx::toolkit {

inline void PrintDebugMessage(std::string_view /*text*/) {}

}  // namespace qx::toolkit
