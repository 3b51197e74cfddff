// What the terminal's window tests share beyond the rig's Qt fixture: the
// tests' private mailslot folder.
#include "toolkit/framework/tests/link_fixture.h"

using namespace qx::toolkit;

namespace {

LinkMailslotRoot root;

}  // namespace
