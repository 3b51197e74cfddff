// What the terminal's window tests share beyond the rig's Qt fixture: the
// tests' private mailslot folder, and ThreadSanitizer's view of Qt.
#include "toolkit/link/tests/link_fixture.h"

namespace {

LinkMailslotRoot root;

}  // namespace

// Qt is built without ThreadSanitizer: the memory its own code touches
// through the allocator and memcpy (its pool threads loading fonts, say)
// would be reported without the synchronisation that Qt does unseen.
// Those calls are set aside; every access made by our own code, on the
// window thread, the framework's worker or the terminal's threads, stays
// checked.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libQt6Core.so.6\n"
           "called_from_lib:libQt6Gui.so.6\n"
           "called_from_lib:libQt6Widgets.so.6\n"
           "called_from_lib:libglib-2.0.so.0\n";
}
