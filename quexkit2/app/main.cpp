// Quexkit2: a configuration tool for any module, built from the module's
// definition file; the hub starts it (also as "Quexkit") with the target's
// addresses and the file.
#include <QApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>
#include <csignal>
#include <memory>

#include "platform/process.h"
#include "quexkit2/app/quexkit2_app.h"
#include "quexkit2/app/quexkit2_dlg.h"
#include "quexkit2/app/view_log_dialog.h"
#include "quexkit2/app/window_script.h"

namespace {

int stopPipe[2] = {-1, -1};

void OnStopSignal(int) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(stopPipe[1], &byte, 1);
}

}  // namespace

// Under ThreadSanitizer: Qt is built without it, so what its own code
// touches is set aside; our own accesses stay checked. So is GLib, whose
// allocator Qt's pooled threads share (memory taken in one and given back
// in another, synchronised where the sanitizer cannot see).
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libQt6Core.so.6\n"
           "called_from_lib:libQt6Gui.so.6\n"
           "called_from_lib:libQt6Widgets.so.6\n"
           "called_from_lib:libglib-2.0.so.0\n";
}

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    quexkit2::CQuexkit2App app;
    // A window script answers the file dialogs itself.
    quexkit2::ScriptFiles script_files;
    const bool scripted = quexkit2::QuexkitScript::Wanted();
    if (scripted) {
        app.UsePrompts(nullptr, &script_files);
    }

    // A request to stop (the hub's stop, Ctrl+C) answers a box that is
    // open and closes the window as "Done" does, so the program still
    // leaves the hub in order.
    bool stopping = false;
    std::unique_ptr<QSocketNotifier> stop;
    if (::pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        stop = std::make_unique<QSocketNotifier>(stopPipe[0], QSocketNotifier::Read);
        QObject::connect(stop.get(), &QSocketNotifier::activated, [&app, &stopping] {
            char byte;
            while (::read(stopPipe[0], &byte, 1) > 0) {
            }
            stopping = true;
            while (QWidget* modal = QApplication::activeModalWidget()) {
                if (modal == app.dialog()) {
                    break;
                }
                modal->close();
            }
            if (app.dialog() != nullptr) {
                app.dialog()->reject();
            }
        });
        struct sigaction action {};
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
            ::sigaction(signal, &action, nullptr);
        }
    }
    if (!app.Start(qx::platform::ProgramCommandLine(argc, argv)) || stopping) {
        app.Shutdown();
        return 0;
    }
    if (scripted) {
        quexkit2::QuexkitScript::Start(*app.dialog(), script_files);
    }
    return app.Run();
}
