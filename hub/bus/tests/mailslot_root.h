// One private mailslot root per test or benchmark program, made before any
// thread could read the environment, removed at exit.
#pragma once

#include <string>

#include "tests/kit/env.h"
#include "tests/kit/scratch.h"

namespace qx::hub {

class MailslotRootForTests {
  public:
    MailslotRootForTests() : env_("QX_MAILSLOT_DIR", dir_.path()) {}
    const std::string& path() const { return dir_.path(); }

  private:
    qx::kit::ScratchDir dir_;
    qx::kit::ScopedEnv env_;
};

}  // namespace qx::hub
