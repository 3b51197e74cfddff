// The simulated KV214 on a hand-ticked segment, its start-up frames past.
#pragma once

#include "sim/devices/kv214.h"
#include "sim/devices/tests/device_bus.h"

namespace qx::sim::test {

struct Kv214Bus : DeviceBus<Kv214Device> {
    Kv214Bus() { startMs = 50; }
};

}  // namespace qx::sim::test
