// Moved to platform/qt, where every program links the one copy.
#pragma once

#include "platform/qt/fixed_font.h"
