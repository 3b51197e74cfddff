// The fake prompts of a window under test: the scripted boxes of
// FakePrompter (tests/support/fake_prompts.h) and the program's own modal
// dialogs, each run by a handler given in advance. A dialog without a
// handler fails the test at once and gets Rejected. Safe from any thread.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

#include "platform/ui/modal_runner.h"
#include "tests/support/fake_prompts.h"

namespace qx::rig {

class FakeWindowPrompter : public FakePrompter, public platform::WindowPrompter {
  public:
    // The next modal dialog runs `handler` instead of waiting; its result
    // is what RunModal returns.
    void OnModal(std::function<int(QDialog&)> handler);

    int RunModal(QDialog& dialog) override;

    int modals() const;
    // Scripted answers and handlers not yet used.
    std::size_t unused() const;

  private:
    mutable std::mutex mutex_;
    std::deque<std::function<int(QDialog&)>> modalHandlers_;
    int modals_ = 0;
};

}  // namespace qx::rig
