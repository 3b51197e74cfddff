// Fakes of the prompts a program shows (platform/prompts.h): they answer
// from a script given in advance and record every ask. A box the script
// has no answer for fails the test at once (and gets the box's Cancel, No
// or Ok), so a test never waits on a window no one will close. Safe from
// any thread. A program's own dialogs are faked on the Qt side
// (tests/support/ui/fake_window_prompter.h).
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/prompts.h"

namespace qx::rig {

class FakePrompter : public virtual platform::Prompter {
  public:
    // The next box gets `answer`; with `expectText`, the box's text must
    // hold it. A box with an OK button alone is answered Ok without a
    // script unless SetScriptOkBoxes(true).
    void Answer(platform::BoxAnswer answer, std::string expectText = {});
    void SetScriptOkBoxes(bool on);

    platform::BoxAnswer Ask(const platform::BoxRequest& request) override;

    std::vector<platform::BoxRequest> asks() const;
    // Scripted answers not yet used.
    std::size_t unused() const;

  private:
    struct Scripted {
        platform::BoxAnswer answer;
        std::string expectText;
    };
    mutable std::mutex mutex_;
    std::deque<Scripted> answers_;
    std::vector<platform::BoxRequest> asks_;
    bool scriptOk_ = false;
};

class FakeFileChooser : public platform::FileChooser {
  public:
    // The next file dialog gets `path`; nullopt stands for Cancel.
    void Answer(std::optional<std::string> path);

    std::optional<std::string> Choose(const platform::FileRequest& request) override;

    std::vector<platform::FileRequest> asks() const;
    std::size_t unused() const;

  private:
    mutable std::mutex mutex_;
    std::deque<std::optional<std::string>> answers_;
    std::vector<platform::FileRequest> asks_;
};

const char* BoxAnswerName(platform::BoxAnswer answer);

}  // namespace qx::rig
