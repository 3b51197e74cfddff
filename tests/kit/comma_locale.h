// A desktop language whose decimal mark is a comma, for a test's length.
#pragma once

#include "tests/kit/desktop_locale.h"

namespace qx::kit {

// German (DesktopLocale): a test of the decimal mark that runs under a
// point proves nothing.
class CommaLocale : public DesktopLocale {
  public:
    static constexpr const char* kName = "de_DE.UTF-8";
    CommaLocale() : DesktopLocale(kName, "de_DE") {}
};

}  // namespace qx::kit
