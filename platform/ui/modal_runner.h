// A program's own modal dialogs, the window side of the prompts of
// platform/prompts.h: the windows run them to their end, tests answer them
// without a person (tests/support/ui/fake_window_prompter.h).
#pragma once

#include "platform/prompts.h"

class QDialog;

namespace qx::platform {

class ModalRunner {
  public:
    virtual ~ModalRunner() = default;
    // Runs the dialog to its end; its result code (QDialog::Accepted or
    // Rejected, or what the dialog's done() gave).
    virtual int RunModal(QDialog& dialog) = 0;
};

// What a window asks of the person at the screen: boxes and its own
// dialogs. Prompter is a virtual base, so a fake of the boxes alone can be
// joined with a fake of the dialogs.
class WindowPrompter : public virtual Prompter, public ModalRunner {};

}  // namespace qx::platform
