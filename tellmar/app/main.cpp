// Tellmar: a text terminal to one node, started by the hub with the node's
// two addresses.
#include <QApplication>

#include "platform/process.h"
#include "platform/ui/number_locale.h"
#include "platform/ui/stop_signals.h"
#include "platform/ui/window_script.h"
#include "tellmar/app/tellmar_app.h"
#include "tellmar/app/tellmar_dlg.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    qx::platform::KeepDecimalPoint();
    // A request to stop (the hub's stop, Ctrl+C) closes an open box, then
    // the window, so the program still leaves the hub in order. Watched
    // before the start registers with the hub: a signal that arrives in
    // between must not end the program with its registration left behind.
    qx::platform::StopWindowCloser closer;
    const auto stop = qx::platform::WatchStopSignals([&closer] { closer.Start(); });
    qx::tellmar::CTellmarApp app;
    app.InitInstance(qx::platform::ProgramCommandLine(argc, argv));
    // A window script that failed fails the program.
    return qx::platform::ScriptRunner::ExitStatus(app.Run());
}
