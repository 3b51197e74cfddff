// Brisel: the KV214 configuration program, started by the hub with the
// target's addresses as the last two words of its command line.
#include <QApplication>

#include <ctime>

#include "brisel/app/main_window.h"
#include "brisel/app/window_script.h"
#include "brisel/core/hub_link.h"
#include "platform/process.h"
#include "platform/settings.h"
#include "platform/ui/number_locale.h"
#include "platform/ui/prompts_qt.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/stop_signals.h"
#include "platform/ui/window_script.h"
#include "rvc/module_command_line.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Brisel");
    qx::platform::KeepDecimalPoint();

    qx::brisel::MainConfig config;
    const qx::rvc::LaunchAddresses launch =
        qx::rvc::ReadLaunchAddresses(qx::platform::ProgramCommandLine(argc, argv));
    config.addresses = {launch.current, launch.defaultAddress};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    const bool haveTime = localtime_r(&now, &local) != nullptr;
    config.clientName =
        qx::brisel::MakeClientName(haveTime ? local.tm_min : -1, haveTime ? local.tm_sec : -1);
    std::vector<std::string> warnings;
    auto& store = qx::platform::SettingsStore::User();
    config.codes = qx::brisel::ReadLockCodes(
        [&store](const char* name) { return store.ReadString("Brisel", name); },
        [&warnings](const std::string& line) { warnings.push_back(line); });

    // A stop signal takes the exit of Done: the pump and an open prompt
    // look for the request. Watched before registering, so that a signal
    // from then on finds the program unregistering, not killed registered.
    const auto stopWatch =
        qx::platform::WatchStopSignals([] { qx::brisel::CBriselDlg::RequestExit(); });

    std::string error;
    int exitCode = 0;
    auto link = qx::brisel::MailslotHubLink::Open(config.clientName, &error, &exitCode);
    if (!link) {
        qx::platform::QtPrompter().ShowMessage(
            {.caption = qx::platform::FromQString(QApplication::applicationName()),
             .text = error,
             .icon = qx::platform::BoxIcon::Information});
        return exitCode;
    }

    qx::brisel::CBriselDlg window(*link, std::move(config));
    for (const auto& line : warnings) {
        window.WriteLog(line);
    }
    QObject::connect(&window, &QDialog::finished, &app, &QApplication::quit);
    window.show();
    qx::brisel::BriselScript::StartFromEnvironment(window);
    // A window script that failed fails the program.
    return qx::platform::ScriptRunner::ExitStatus(app.exec());
}
