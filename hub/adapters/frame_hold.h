// How long a frame may wait on its way to the bus: the one bound that every
// queue between a program and the wire takes (the ZT-series adapter's ring,
// the relay link's send queue). Plain C++17, for any translation unit.
#pragma once

#include <cstdint>

namespace qx::hub {

// The longest a frame waits in a conduit's queue for its adapter or relay
// to take it. A frame older than this is dropped, never sent late: its
// program has stopped waiting for the answer by then, and a command typed
// for one moment must not reach the bus at another.
inline constexpr std::uint64_t kFrameHoldMs = 2000;

}  // namespace qx::hub
