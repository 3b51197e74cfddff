// Caldrin: the KV2200 configuration program, started by the hub with the
// module's address and its default address.
#include <QApplication>

#include "caldrin/app/caldrin_app.h"
#include "platform/process.h"
#include "platform/ui/number_locale.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    qx::platform::KeepDecimalPoint();
    qx::caldrin::CaldrinApp app;
    return app.Run(qx::platform::ProgramCommandLine(argc, argv));
}
