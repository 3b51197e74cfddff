// One private mailslot root for the whole test program, in place before any
// test connects.
#include "toolkit/framework/tests/link_fixture.h"

namespace qx::tellmar {

qx::toolkit::LinkMailslotRoot tellmarTestsMailslotRoot;

}  // namespace qx::tellmar
