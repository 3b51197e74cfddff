// Quexkit2: a configuration tool for any module, built from the module's
// definition file; the hub starts it (also as "Quexkit") with the target's
// addresses and the file.
#include <QApplication>

#include "platform/process.h"
#include "quexkit2/app/quexkit2_app.h"
#include "quexkit2/app/quexkit2_dlg.h"
#include "quexkit2/app/view_log_dialog.h"
#include "quexkit2/app/window_script.h"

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

    // The framework watches the stop signals: a stop while starting closes
    // the boxes it opens and ends the program before its window shows.
    if (!app.Start(qx::platform::ProgramCommandLine(argc, argv)) || app.globals().stopping.load()) {
        app.Shutdown();
        return 0;
    }
    if (scripted) {
        quexkit2::QuexkitScript::Start(*app.dialog(), script_files);
    }
    return app.Run();
}
