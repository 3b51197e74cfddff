// Quexkit2: a configuration tool for any module, built from the module's
// definition file; the hub starts it (also as "Quexkit") with the target's
// addresses and the file.
#include <QApplication>

#include "platform/process.h"
#include "platform/ui/number_locale.h"
#include "quexkit2/app/quexkit2_app.h"
#include "quexkit2/app/quexkit2_dlg.h"
#include "quexkit2/app/view_log_dialog.h"
#include "quexkit2/app/window_script.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    qx::platform::KeepDecimalPoint();
    qx::quexkit2::CQuexkit2App app;
    // A window script answers the file dialogs itself.
    qx::quexkit2::ScriptFiles script_files;
    const bool scripted = qx::quexkit2::QuexkitScript::Wanted();
    if (scripted) {
        app.UsePrompts(nullptr, &script_files);
    }

    // The framework watches the stop signals: a stop while starting closes
    // the boxes it opens and ends the program before its window shows.
    if (!app.Start(qx::platform::ProgramCommandLine(argc, argv)) || app.globals().stopping.load()) {
        app.Shutdown();
        return 0;
    }
    if (scripted) {
        qx::quexkit2::QuexkitScript::Start(*app.dialog(), script_files);
    }
    return app.Run();
}
