// Caldrin: the KV2200 configuration program, started by the hub with the
// module's address and its default address.
#include <QApplication>

#include "caldrin/app/caldrin_app.h"
#include "caldrin/app/caldrin_dlg.h"
#include "platform/process.h"
#include "platform/qt/stop_signals.h"

// Under ThreadSanitizer: Qt is built without it; its own accesses through the
// allocator and memcpy are set aside, ours stay checked.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libQt6Core.so.6\n"
           "called_from_lib:libQt6Gui.so.6\n"
           "called_from_lib:libQt6Widgets.so.6\n"
           "called_from_lib:libglib-2.0.so.0\n";
}

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    caldrin::CaldrinApp app;
    // A request to stop (the hub's stop, Ctrl+C) closes an open box and then
    // the window as "Done" does, so the program leaves the hub in order.
    const auto stop =
        qx::platform::WatchStopSignals([&app] { qx::platform::CloseOnStop(app.dialog()); });
    return app.Run(qx::platform::ProgramCommandLine(argc, argv));
}
