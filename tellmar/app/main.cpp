// Tellmar: a text terminal to one node, started by the hub with the node's
// two addresses.
#include <QApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>
#include <csignal>

#include "tellmar/app/tellmar_app.h"
#include "tellmar/app/tellmar_dlg.h"

namespace {

int stopPipe[2] = {-1, -1};

void OnStopSignal(int) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(stopPipe[1], &byte, 1);
}

}  // namespace

// Under ThreadSanitizer: Qt is built without it, so the memory its own code
// touches through the allocator and memcpy would be reported without the
// synchronisation Qt does unseen. Those calls are set aside; our own
// accesses stay checked. (Unused in other builds.)
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libQt6Core.so.6\n"
           "called_from_lib:libQt6Gui.so.6\n"
           "called_from_lib:libQt6Widgets.so.6\n";
}

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    tellmar::CTellmarApp app;
    app.InitInstance(tellmar::CTellmarApp::CommandLineOf(argc, argv));

    // A request to stop (the hub's stop, Ctrl+C) closes the window as OK
    // does, so the program still leaves the hub in order.
    std::unique_ptr<QSocketNotifier> stop;
    if (::pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        stop = std::make_unique<QSocketNotifier>(stopPipe[0], QSocketNotifier::Read);
        QObject::connect(stop.get(), &QSocketNotifier::activated, [&app] {
            char byte;
            while (::read(stopPipe[0], &byte, 1) > 0) {
            }
            if (app.dialog() != nullptr) {
                app.dialog()->accept();
            }
        });
        struct sigaction action {};
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
            ::sigaction(signal, &action, nullptr);
        }
    }
    return app.Run();
}
