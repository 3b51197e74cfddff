// Tellmar: a text terminal to one node, started by the hub with the node's
// two addresses.
#include <QApplication>

#include "platform/qt/stop_signals.h"
#include "tellmar/app/tellmar_app.h"
#include "tellmar/app/tellmar_dlg.h"

// Under ThreadSanitizer: Qt is built without it, so the memory its own code
// touches through the allocator and memcpy would be reported without the
// synchronisation Qt does unseen. Those calls are set aside; our own
// accesses stay checked. (Unused in other builds.)
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libQt6Core.so.6\n"
           "called_from_lib:libQt6Gui.so.6\n"
           "called_from_lib:libQt6Widgets.so.6\n"
           "called_from_lib:libglib-2.0.so.0\n";
}

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    tellmar::CTellmarApp app;
    app.InitInstance(tellmar::CTellmarApp::CommandLineOf(argc, argv));

    // A request to stop (the hub's stop, Ctrl+C) closes an open box, then
    // the window, so the program still leaves the hub in order.
    qx::platform::StopWindowCloser closer;
    const auto stop = qx::platform::WatchStopSignals([&closer] { closer.Start(); });
    return app.Run();
}
