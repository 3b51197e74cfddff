#include "quexkit2/app/quexkit2_app.h"

#include "platform/ui/window_script.h"
#include "quexkit2/app/quexkit2_dlg.h"
#include "quexkit2/app/view_log_dialog.h"
#include "quexkit2/core/command_line.h"
#include "rvc/module_command_line.h"
#include "toolkit/framework/parser.h"
#include "toolkit/framework/target_record.h"
#include "toolkit/framework/tool_globals.h"
#include "toolkit/ui/tool_dialog.h"

using namespace qx::toolkit;

namespace qx::quexkit2 {

CQuexkit2App::CQuexkit2App() = default;

CQuexkit2App::~CQuexkit2App() {
    Shutdown();
}

bool CQuexkit2App::Start(std::string_view command_line, HubConnection::Options hub) {
    SetToolTitle(CQuexkit2Dlg::kTitle);
    const rvc::DefinitionLaunch line = rvc::ReadDefinitionLaunch(command_line);
    path_ = line.path;

    // The framework reads the last two words as the addresses: it is given
    // just the two numbers this program read.
    Options options;
    options.program_tag = "QUEXKIT2";
    options.log = &log_;
    options.hub = hub;
    options.source_filter = 0xFF;
    InitInstance(std::to_string(line.addresses.current) + " " +
                     std::to_string(line.addresses.defaultAddress),
                 options);
    {
        auto lock = LockModel();
        product_ = MakeParser<ProductIDParser>(*globals().target_record, globals().hub);
    }

    if (path_.empty()) {
        qx::platform::FileRequest request;
        request.mode = qx::platform::FileRequest::Mode::Open;
        request.filter = "DEF Files (*.def)|*.def||";
        request.defaultExtension = "def";
        request.mustExist = true;
        if (auto chosen = files().Choose(request)) {
            path_ = *chosen;
        }
    }
    if (path_.empty()) {
        return false;
    }
    if (const std::string problem = DefinitionFileProblem(path_); !problem.empty()) {
        prompter().ShowMessage(
            {.caption = "Error", .text = problem, .icon = qx::platform::BoxIcon::Error});
        return false;
    }
    CQuexkit2Dlg::Parts parts;
    parts.prompter = &prompter();
    parts.files = &files();
    parts.definition = &definition_;
    parts.log = &log_;
    parts.product = product_.get();
    parts.hub = globals().hub;
    dialog_ = std::make_unique<CQuexkit2Dlg>(parts, path_);
    return true;
}

int CQuexkit2App::Run() {
    if (dialog_ != nullptr) {
        RunMainDialog(*dialog_);
    } else {
        Shutdown();
    }
    // A window script that failed fails the program.
    return qx::platform::ScriptRunner::ExitStatus(0);
}

void CQuexkit2App::Shutdown() {
    // The window and the product parser leave before the connection goes,
    // under the model lock, so the worker never calls one half gone. The
    // definition's items stay until the framework has stopped.
    if (dialog_ != nullptr || product_ != nullptr) {
        auto lock = LockModel();
        dialog_.reset();
        ReleaseParser(product_);
    }
    QXQtToolApp::Shutdown();
}

}  // namespace qx::quexkit2
