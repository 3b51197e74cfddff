// Tellmar: a text terminal to one node, started by the hub with the node's
// two addresses.
#include <QApplication>

#include "tellmar/app/tellmar_app.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    tellmar::CTellmarApp app;
    app.InitInstance(tellmar::CTellmarApp::CommandLineOf(argc, argv));
    return app.Run();
}
