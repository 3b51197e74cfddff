// Quexarion, the hub: its main window over the hub's objects. It starts as
// a single instance (settings, update check, bus service, console,
// conduits), opens the window, which connects on start-up and runs the
// hub's timer, and exits when the window is closed (or on SIGTERM, SIGINT,
// SIGHUP or SIGQUIT, which close it: the programs it started are stopped
// first, then polling, then the adapter), stopping the conduits and
// joining every thread. The adapter it connected and the device list as it changes are
// also written to standard output, for whoever started it from a terminal.
#include <sys/signalfd.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <memory>

#include "hub/app/cirrovane_dlg.h"
#include "hub/app/hub_dialogs.h"
#include "hub/app/quexarion_dlg.h"
#include "hub/app/ui_script.h"
#include "hub/core/headless_view.h"
#include "hub/core/hub_context.h"
#include "platform/process.h"
#include "platform/ui/number_locale.h"
#include "platform/ui/window_script.h"

namespace qx::hub {

namespace {

void PrintConnection(HubContext& context) {
    Conduit& current = context.currentConduit();
    if (&current == &context.ztConduit()) {
        std::printf("Quexarion: connected through the ZT-series adapter\n");
    } else if (&current == &context.apoxConduit()) {
        std::printf("Quexarion: connected through the USB-CAN adapter\n");
    } else {
        std::printf(
            "Quexarion: not connected (no adapter found, or connecting on start-up is off)\n");
    }
    std::fflush(stdout);
}

}  // namespace

}  // namespace qx::hub

using namespace qx::hub;

int main(int argc, char** argv) {
    // The stop signals (a closed terminal's SIGHUP and Ctrl+\'s SIGQUIT as
    // much as SIGTERM and Ctrl+C) are taken by the window thread alone,
    // through a descriptor it watches: every thread started below inherits
    // the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        sigaddset(&stopSignals, signal);
    }
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    const int stopFd = ::signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK);
    // Every registered module holds a connection.
    qx::platform::RaiseDescriptorLimit();

    QApplication app(argc, argv);
    qx::platform::KeepDecimalPoint();
    QApplication::setApplicationName(QStringLiteral("Quexarion"));
    QApplication::setQuitOnLastWindowClosed(false);

    // Both outlive the hub's objects, which show their boxes and the login.
    HubDialogs dialogs;
    CirrovaneDlg login;

    HubContext::Options options;
    options.commandLine = qx::platform::ProgramCommandLine(argc, argv);
    options.notifier = &dialogs;
    options.loginPrompt = &login;
    HubContext::Outcome outcome = HubContext::Outcome::Running;
    std::unique_ptr<HubContext> context = HubContext::Start(std::move(options), &outcome);
    if (!context) {
        // A second instance ends silently; so does the hand-over to the
        // updater. Any other failure has been shown.
        ::close(stopFd);
        return outcome == HubContext::Outcome::HandedOver ? 0 : 1;
    }

    {
        PrintedDeviceView printed(context->manager(), stdout);
        CQuexarionDlg window(*context, dialogs);
        dialogs.SetParent(&window);
        window.SetDeviceListMirror(&printed);
        UiScript* script = UiScript::FromEnvironment(window, *context);
        window.onStarted = [&] {
            PrintConnection(*context);
            if (script != nullptr) {
                script->Start();
            }
        };
        QObject::connect(&window, &QDialog::finished, &app, &QCoreApplication::quit);

        std::unique_ptr<QSocketNotifier> stop;
        if (stopFd >= 0) {
            stop = std::make_unique<QSocketNotifier>(stopFd, QSocketNotifier::Read);
            QObject::connect(stop.get(), &QSocketNotifier::activated, &window, [&] {
                signalfd_siginfo info{};
                while (::read(stopFd, &info, sizeof info) == sizeof info) {
                }
                window.CloseUnasked();
            });
        }
        window.show();
        app.exec();
        dialogs.SetParent(nullptr);
    }
    context.reset();
    ::close(stopFd);
    // A window script that failed fails the hub.
    return qx::platform::ScriptRunner::ExitStatus(0);
}
