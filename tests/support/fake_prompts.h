// Fakes of the prompts a program shows (platform/prompts.h): they answer
// from a script given in advance and record every ask. A box or dialog
// the script has no answer for fails the test at once (and gets the
// box's Cancel, No or Ok, or Rejected), so a test never waits on a window
// no one will close. Safe from any thread.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/prompts.h"

namespace qx::rig {

class FakePrompter : public platform::Prompter {
  public:
    // The next box gets `answer`; with `expectText`, the box's text must
    // hold it. A box with an OK button alone is answered Ok without a
    // script unless SetScriptOkBoxes(true).
    void Answer(platform::BoxAnswer answer, std::string expectText = {});
    // The next modal dialog runs `handler` instead of waiting; its result
    // is what RunModal returns.
    void OnModal(std::function<int(QDialog&)> handler);
    void SetScriptOkBoxes(bool on);

    platform::BoxAnswer Ask(const platform::BoxRequest& request) override;
    int RunModal(QDialog& dialog) override;

    std::vector<platform::BoxRequest> asks() const;
    int modals() const;
    // Scripted answers not yet used.
    std::size_t unused() const;

  private:
    struct Scripted {
        platform::BoxAnswer answer;
        std::string expectText;
    };
    mutable std::mutex mutex_;
    std::deque<Scripted> answers_;
    std::deque<std::function<int(QDialog&)>> modalHandlers_;
    std::vector<platform::BoxRequest> asks_;
    int modals_ = 0;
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
