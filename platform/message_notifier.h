// A message box with only an OK button, for code that reports a failure and
// needs no answer: the hub's adapter and relay conduits, the script engine,
// the tool framework's core, the programs' own cores. The windows implement
// it; tests record what would have been shown.
#pragma once

#include <string>

namespace qx::platform {

enum class BoxIcon { None, Information, Warning, Error, Question };

// The box's texts, named where the box is made so the caption cannot take
// the message's place: ShowMessage({.caption = "Error", .text = why}).
// Texts are Windows-1252.
struct OkBox {
    std::string caption;
    std::string text;
    BoxIcon icon = BoxIcon::None;
};

class MessageNotifier {
  public:
    virtual ~MessageNotifier() = default;
    // Returns when the box is dismissed. The hub calls it on the window
    // thread with no lock held.
    virtual void ShowMessage(const OkBox& box) = 0;
};

}  // namespace qx::platform
