#include "tellmar/app/tellmar_app.h"

#include "tellmar/app/tellmar_dlg.h"
#include "tellmar/app/window_script.h"
#include "toolkit/framework/hub_connection.h"
#include "toolkit/framework/parser.h"
#include "toolkit/framework/target_record.h"

using namespace qx::toolkit;

namespace qx::tellmar {

CTellmarApp::CTellmarApp() = default;

CTellmarApp::~CTellmarApp() {
    Shutdown();
}

void CTellmarApp::InitInstance(const std::string& commandLine, int inputFd, int outputFd) {
    QXToolApp::Options options;
    options.program_tag = "TELLMAR";
    options.poster = &poster_;
    options.notifier = &notifier_;
    QXToolApp::InitInstance(commandLine, options);
    ToolGlobals& g = globals();
    productParser_ = MakeParser<ProductIDParser>(*g.target_record, g.hub);
    pipes_ = std::make_unique<PipeHandler>(inputFd, outputFd);

    CTellmarDlg::Parts parts;
    parts.target = g.target_address;
    parts.ownAddress = g.own_address;
    parts.hub = g.hub;
    parts.productParser = productParser_.get();
    parts.pipes = pipes_.get();
    parts.files = chosenFiles_ != nullptr ? chosenFiles_ : &files_;
    dialog_ = std::make_unique<CTellmarDlg>(std::move(parts));
    files_.SetParent(dialog_.get());
    prompter_.SetParent(dialog_.get());
}

int CTellmarApp::Run() {
    if (WindowScript* script = WindowScript::FromEnvironment(*dialog_)) {
        script->Start();  // its first step runs once the window's loop does
    }
    dialog_->exec();
    Shutdown();
    return 0;
}

void CTellmarApp::Shutdown() {
    if (pipes_ != nullptr) {
        // No more lines from standard input, and what waits for standard
        // output goes out.
        pipes_->Stop();
    }
    // The window's parsers leave the connection before it goes, under the
    // model lock, so the worker never calls one that is half gone.
    if (dialog_ != nullptr || productParser_ != nullptr) {
        auto lock = LockModel();
        dialog_.reset();
        ReleaseParser(productParser_);
    }
    QXToolApp::Shutdown();
}

}  // namespace qx::tellmar
