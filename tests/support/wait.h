// The rig waits with the test kit's bounded waits.
#pragma once

#include "tests/kit/wait.h"

namespace qx::rig {

using namespace std::chrono_literals;
using kit::Patient;
using kit::WaitUntil;

}  // namespace qx::rig
