// The ways the framework's core reaches the windows. The core runs on its
// worker thread as much as on the window thread, and a widget may only be
// touched on the window thread, so every effect on a window goes through a
// GuiPoster; the window layer supplies one that queues to its event loop,
// tests supply ManualPoster and drain it when they choose.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <string>

namespace qx::toolkit {

class GuiPoster {
  public:
    virtual ~GuiPoster() = default;
    // Runs `effect` later on the window thread. Safe from any thread.
    virtual void Post(std::function<void()> effect) = 0;
};

// The program log (the log window of the tool dialog).
class LogSink {
  public:
    virtual ~LogSink() = default;
    virtual void AppendLogLine(const std::string& line) = 0;
};

// An edit control that shows one text (a data item's value, the product
// identification). Held through weak pointers, so a view that closes while
// an update is on its way is simply skipped.
class TextView {
  public:
    virtual ~TextView() = default;
    virtual void SetText(const std::string& text) = 0;
};

// Queues effects until Drain runs them on the calling thread.
class ManualPoster : public GuiPoster {
  public:
    void Post(std::function<void()> effect) override {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(effect));
    }
    // Runs every queued effect, those posted meanwhile included; returns how many ran.
    int Drain() {
        int count = 0;
        for (;;) {
            std::function<void()> effect;
            {
                std::lock_guard lock(mutex_);
                if (queue_.empty()) {
                    return count;
                }
                effect = std::move(queue_.front());
                queue_.pop_front();
            }
            effect();
            ++count;
        }
    }

  private:
    std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
};

}  // namespace qx::toolkit
