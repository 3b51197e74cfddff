// What a program asks of the person at the screen, without Qt: a file to
// open or save, a message box (a program's own modal dialogs are the
// window side's, platform/ui/modal_runner.h). The programs and the tool
// framework take these interfaces; the windows get the Qt
// implementations (platform/ui/prompts_qt.h), tests get fakes that answer
// from a script (tests/support/fake_prompts.h). The clock is platform's
// Clock (platform/clock.h).
//
// Texts are Windows-1252 bytes; paths are the system's bytes.
#pragma once

#include <optional>
#include <string>

#include "platform/message_notifier.h"

namespace qx::platform {

struct FileRequest {
    enum class Mode { Open, Save };
    Mode mode = Mode::Open;
    std::string title;  // empty: the toolkit's own ("Open", "Save As")
    // As the programs give it: "label|pattern;pattern|label|pattern||".
    std::string filter;
    // Added to a typed name without one ("csv", no dot; empty for none).
    std::string defaultExtension;
    // The folder to start in, or a file name (with or without folder) to
    // offer.
    std::string initial;
    bool mustExist = true;        // open: only an existing file is taken
    bool promptOverwrite = true;  // save: an existing file is replaced only after a Yes
};

class FileChooser {
  public:
    virtual ~FileChooser() = default;
    // The path chosen, or nullopt on Cancel.
    virtual std::optional<std::string> Choose(const FileRequest& request) = 0;
};

enum class BoxButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class BoxAnswer { Ok, Cancel, Yes, No };

struct BoxRequest {
    std::string caption;
    std::string text;
    BoxButtons buttons = BoxButtons::Ok;
    BoxIcon icon = BoxIcon::None;

    bool operator==(const BoxRequest&) const = default;
};

// Its OK boxes (ShowMessage) are an Ask with the Ok button alone.
class Prompter : public MessageNotifier {
  public:
    // A message box; the button pressed (closing the box counts as Cancel,
    // or No for Yes/No, or Ok for Ok).
    virtual BoxAnswer Ask(const BoxRequest& request) = 0;
    // The same box with `preset` as the button Enter presses (a warning
    // that asks whether to go on presets Cancel). Prompters without a
    // default button of their own ask as Ask does.
    virtual BoxAnswer AskWithDefault(const BoxRequest& request, BoxAnswer /*preset*/) {
        return Ask(request);
    }
    void ShowMessage(const OkBox& box) override {
        Ask({box.caption, box.text, BoxButtons::Ok, box.icon});
    }
    bool OkCancel(const std::string& caption, const std::string& text,
                  BoxIcon icon = BoxIcon::Question) {
        return Ask({caption, text, BoxButtons::OkCancel, icon}) == BoxAnswer::Ok;
    }
    bool YesNo(const std::string& caption, const std::string& text,
               BoxIcon icon = BoxIcon::Question) {
        return Ask({caption, text, BoxButtons::YesNo, icon}) == BoxAnswer::Yes;
    }
    BoxAnswer YesNoCancel(const std::string& caption, const std::string& text,
                          BoxIcon icon = BoxIcon::Question) {
        return Ask({caption, text, BoxButtons::YesNoCancel, icon});
    }
};

}  // namespace qx::platform
