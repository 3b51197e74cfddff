#include "caldrin/app/caldrin_app.h"

#include "caldrin/app/caldrin_dlg.h"
#include "caldrin/dictionary/dictionary_formatters.h"
#include "platform/ui/window_script.h"
#include "toolkit/framework/tool_globals.h"

using namespace qx::toolkit;

namespace qx::caldrin {

CaldrinApp::CaldrinApp() = default;

CaldrinApp::~CaldrinApp() {
    ReleaseParser(productId_);
    ReleaseMainDictionary();
    if (globals().value_makers != nullptr) {
        dict::ReleaseDictionaryFormatters(*globals().value_makers);
    }
    Shutdown();
}

void CaldrinApp::Shutdown() {
    if (dialog_ != nullptr) {
        dialog_->ReleaseParsers();
    }
    ReleaseParser(productId_);
    ReleaseMainDictionary();
    QXQtToolApp::Shutdown();
}

void CaldrinApp::ReleaseMainDictionary() {
    // The framework's worker ticks every parser it holds under the model
    // lock: the dictionary leaves it only once whole destroyed, so it is
    // destroyed under that lock, never half-way through a tick.
    if (main_ != nullptr) {
        auto lock = LockModel();
        main_.reset();
    }
}

void CaldrinApp::MakeDictionaries() {
    main_ = InstallMainDictionary(globals());
}

void CaldrinApp::Start(std::string_view commandLine) {
    Options options;
    options.program_tag = "KV2200TOOL";
    // A missing hub has been reported by the framework; the window still opens.
    InitInstance(commandLine, options);
    // Joined to the hub connection, or it never sees the module's frames.
    productId_ = MakeParser<ProductIDParser>(*globals().target_record, globals().hub);
}

int CaldrinApp::Run(std::string_view commandLine) {
    Start(commandLine);
    CaldrinDlg dialog(*this);
    RunMainDialog(dialog);
    // A window script that failed fails the program.
    return qx::platform::ScriptRunner::ExitStatus(0);
}

}  // namespace qx::caldrin
