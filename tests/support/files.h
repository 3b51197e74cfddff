// The rig reads and writes whole files with the test kit's helpers.
#pragma once

#include "tests/kit/files.h"

namespace qx::rig {

using kit::ReadFile;
using kit::WriteFile;
using kit::WriteLines;

}  // namespace qx::rig
