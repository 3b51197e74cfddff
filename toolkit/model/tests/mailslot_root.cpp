// One private mailslot root for the whole test program, in place before any
// test connects.
#include "toolkit/link/tests/link_fixture.h"

namespace qx::toolkit {

LinkMailslotRoot modelTestsMailslotRoot;

}  // namespace qx::toolkit
