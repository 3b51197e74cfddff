/*
 * Queues one handler per expected modal dialog and runs them first in first out. Every dialog is
 * counted, and the scripted prompts of FakePrompter are joined by the handlers left over. The
 * mutex guards the queue and the count, but it is let go before a handler runs.
 */
#include "tests/support/ui/fake_window_prompter.h"

#include <gtest/gtest.h>

namespace qx::rig {

void FakeWindowPrompter::OnModal(std::function<int(QDialog&)> handler) {
    std::lock_guard lock(mutex_);
    modalHandlers_.push_back(std::move(handler));
}

int FakeWindowPrompter::RunModal(QDialog& dialog) {
    std::unique_lock lock(mutex_);
    ++modals_;
    // With no handler queued, the test is marked failed but goes on, and the dialog is treated as
    // rejected.
    if (modalHandlers_.empty()) {
        lock.unlock();
        ADD_FAILURE() << "a modal dialog no one answers";
        return 0;  // QDialog::Rejected
    }
    std::function<int(QDialog&)> handler = std::move(modalHandlers_.front());
    modalHandlers_.pop_front();
    lock.unlock();  // the handler may show boxes of its own
    return handler(dialog);
}

int FakeWindowPrompter::modals() const {
    std::lock_guard lock(mutex_);
    return modals_;
}

std::size_t FakeWindowPrompter::unused() const {
    std::lock_guard lock(mutex_);
    // Leftover modal handlers are added to the scripted answers FakePrompter still holds.
    return FakePrompter::unused() + modalHandlers_.size();
}

}  // namespace qx::rig
