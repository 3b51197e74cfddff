// The message boxes of the hub's core (adapter and relay errors) reach the
// windows through this interface; the main window implements it and tests
// record what would have been shown.
#pragma once

#include <string>

class MessageNotifier {
  public:
    virtual ~MessageNotifier() = default;
    // A message box with an OK button; returns when it is dismissed. Texts
    // are Windows-1252. Called on the window thread, with no lock held.
    virtual void ShowMessage(const std::string& caption, const std::string& text) = 0;
};
