// Caldrin's application: the framework's start-up with the main dictionary,
// the product-identification parser, the main window run modally, then the
// framework's shutdown.
#pragma once

#include <memory>
#include <string>

#include "caldrin/dictionary/main_dictionary.h"
#include "caldrin/kv2200/build_version.h"
#include "toolkit/framework/parser.h"
#include "toolkit/ui/qt_tool_app.h"

namespace qx::caldrin {

class CaldrinDlg;

class CaldrinApp : public toolkit::QXQtToolApp {
  public:
    CaldrinApp();
    ~CaldrinApp() override;

    // The framework, the parser and the main window; 0 when it closes.
    int Run(std::string_view commandLine);
    // The framework's start-up alone (tests open the window themselves).
    void Start(std::string_view commandLine);
    // After the window closed: its parsers, the product parser and the
    // main dictionary leave the hub connection while it still exists, then
    // the framework shuts down. The window's rows and senders go with the
    // window afterwards.
    void Shutdown() override;

    MainDictionary& mainDictionary() { return *main_; }
    toolkit::ProductIDParser& productIdParser() { return *productId_; }
    CaldrinDlg* dialog() const { return dialog_; }
    // Set by the main window while it exists, so that Shutdown finds it.
    void SetDialog(CaldrinDlg* dialog) { dialog_ = dialog; }

  protected:
    void MakeDictionaries() override;
    void ReleaseMainDictionary();

  private:
    std::unique_ptr<MainDictionary> main_;
    std::unique_ptr<toolkit::ProductIDParser> productId_;
    CaldrinDlg* dialog_ = nullptr;
};

}  // namespace qx::caldrin
