// One private mailslot root for the whole test program, in place before any
// test connects.
#include "toolkit/framework/tests/link_fixture.h"

namespace qx::toolkit {

LinkMailslotRoot modelTestsMailslotRoot;

}  // namespace qx::toolkit
