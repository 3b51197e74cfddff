// A message box with only an OK button, for code that reports a failure and
// needs no answer: the hub's adapter and relay conduits, the tool
// framework's core. The windows implement it; tests record what would have
// been shown.
#pragma once

#include <string>

namespace qx::platform {

class MessageNotifier {
  public:
    virtual ~MessageNotifier() = default;
    // Returns when the box is dismissed. Texts are Windows-1252. The hub
    // calls it on the window thread with no lock held.
    virtual void ShowMessage(const std::string& caption, const std::string& text) = 0;
};

}  // namespace qx::platform
