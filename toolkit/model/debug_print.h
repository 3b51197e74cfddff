// Developer-console printouts. No framework program opens a console, so
// they go nowhere; the calls stay where the printouts belong.
#pragma once

#include <string_view>

inline void PrintDebugMessage(std::string_view /*text*/) {}
