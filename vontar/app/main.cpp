// Vontar: the PX300 service program, started by the hub with the target's
// addresses as the last two words of its command line.
#include <QApplication>

#include <ctime>

#include "platform/clock.h"
#include "platform/process.h"
#include "platform/ui/number_locale.h"
#include "platform/ui/prompts_qt.h"
#include "platform/ui/stop_signals.h"
#include "rvc/module_command_line.h"
#include "vontar/app/main_window.h"
#include "vontar/core/hub_slots.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    qx::platform::KeepDecimalPoint();
    QApplication::setApplicationName("Vontar");

    const qx::rvc::LaunchAddresses addresses =
        qx::rvc::ReadLaunchAddresses(qx::platform::ProgramCommandLine(argc, argv));
    qx::vontar::VontarContext context;
    context.targetAddress = addresses.current;
    context.targetDefaultAddress = addresses.defaultAddress;
    context.clock = &qx::platform::SystemClock::Instance();
    const std::string clientName = qx::vontar::ClientName(std::time(nullptr));

    qx::platform::QtPrompter prompts;
    int exitCode = 0;
    auto hubSlots = qx::vontar::VontarHubSlots::OpenOrReport(clientName, prompts, &exitCode);
    if (!hubSlots) {
        return exitCode;
    }
    context.hub = hubSlots.get();

    // A stop signal takes the exit of Done: the window's tick looks for
    // the request.
    const auto stopWatch =
        qx::platform::WatchStopSignals([] { qx::vontar::CVontarDlg::RequestExit(); });

    qx::vontar::ClonePathDialogs paths;
    qx::vontar::CVontarDlg window(context, *hubSlots, clientName, paths);
    QObject::connect(&window, &QDialog::finished, &app, &QApplication::quit);
    window.show();
    const int code = app.exec();
    context.hub = nullptr;
    return code;
}
