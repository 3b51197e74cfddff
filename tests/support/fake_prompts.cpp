#include "tests/support/fake_prompts.h"

#include <gtest/gtest.h>

namespace qx::rig {

using platform::BoxAnswer;
using platform::BoxButtons;

namespace {

bool Offers(BoxButtons buttons, BoxAnswer answer) {
    switch (buttons) {
        case BoxButtons::Ok:
            return answer == BoxAnswer::Ok;
        case BoxButtons::OkCancel:
            return answer == BoxAnswer::Ok || answer == BoxAnswer::Cancel;
        case BoxButtons::YesNo:
            return answer == BoxAnswer::Yes || answer == BoxAnswer::No;
        case BoxButtons::YesNoCancel:
            // YesNoCancel offers Yes, No and Cancel, that is, everything except Ok.
            return answer != BoxAnswer::Ok;
    }
    // Reached only for a button value the switch does not name.
    return false;
}

// What closing the box gives.
BoxAnswer Dismissed(BoxButtons buttons) {
    switch (buttons) {
        case BoxButtons::Ok:
            return BoxAnswer::Ok;
        case BoxButtons::YesNo:
            return BoxAnswer::No;
        // OkCancel and YesNoCancel close as Cancel.
        default:
            return BoxAnswer::Cancel;
    }
}

}  // namespace

const char* BoxAnswerName(BoxAnswer answer) {
    switch (answer) {
        case BoxAnswer::Ok:
            return "Ok";
        case BoxAnswer::Cancel:
            return "Cancel";
        case BoxAnswer::Yes:
            return "Yes";
        case BoxAnswer::No:
            return "No";
    }
    // Used for a value the switch does not name.
    return "?";
}

void FakePrompter::Answer(BoxAnswer answer, std::string expectText) {
    std::lock_guard lock(mutex_);
    answers_.push_back({answer, std::move(expectText)});
}

void FakePrompter::SetScriptOkBoxes(bool on) {
    std::lock_guard lock(mutex_);
    scriptOk_ = on;
}

BoxAnswer FakePrompter::Ask(const platform::BoxRequest& request) {
    std::unique_lock lock(mutex_);
    asks_.push_back(request);
    // Ok-only boxes skip the script unless SetScriptOkBoxes(true), but they are still recorded in
    // asks_.
    if (request.buttons == BoxButtons::Ok && !scriptOk_) {
        return BoxAnswer::Ok;
    }
    if (answers_.empty()) {
        lock.unlock();
        ADD_FAILURE() << "a message box no one answers: \"" << request.caption << "\": \""
                      << request.text << "\"";
        return Dismissed(request.buttons);
    }
    // The answer is taken before it is checked, so a box that fails the checks still uses up one
    // scripted entry.
    Scripted next = answers_.front();
    answers_.pop_front();
    lock.unlock();
    // An answer the box cannot give fails the test, and the box's dismiss answer is returned
    // instead.
    if (!Offers(request.buttons, next.answer)) {
        ADD_FAILURE() << "the box \"" << request.text << "\" has no " << BoxAnswerName(next.answer)
                      << " button";
        return Dismissed(request.buttons);
    }
    // An empty expectText skips the check. Text that does not match fails the test but still
    // returns the scripted answer.
    if (!next.expectText.empty() && request.text.find(next.expectText) == std::string::npos) {
        ADD_FAILURE() << "expected a box saying \"" << next.expectText << "\", got \""
                      << request.text << "\"";
    }
    return next.answer;
}

std::vector<platform::BoxRequest> FakePrompter::asks() const {
    std::lock_guard lock(mutex_);
    return asks_;
}

std::size_t FakePrompter::unused() const {
    std::lock_guard lock(mutex_);
    return answers_.size();
}

void FakeFileChooser::Answer(std::optional<std::string> path) {
    std::lock_guard lock(mutex_);
    answers_.push_back(std::move(path));
}

std::optional<std::string> FakeFileChooser::Choose(const platform::FileRequest& request) {
    std::unique_lock lock(mutex_);
    asks_.push_back(request);
    if (answers_.empty()) {
        lock.unlock();
        ADD_FAILURE() << "a file dialog no one answers: \"" << request.title << "\", filter \""
                      << request.filter << "\"";
        return std::nullopt;
    }
    // A scripted nullopt yields nullopt like an unscripted dialog, but without a failure.
    std::optional<std::string> next = std::move(answers_.front());
    answers_.pop_front();
    return next;
}

std::vector<platform::FileRequest> FakeFileChooser::asks() const {
    std::lock_guard lock(mutex_);
    return asks_;
}

std::size_t FakeFileChooser::unused() const {
    std::lock_guard lock(mutex_);
    return answers_.size();
}

}  // namespace qx::rig
