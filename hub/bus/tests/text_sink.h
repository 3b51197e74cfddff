// A console sink that keeps what the console wrote, for tests to take and
// compare. Writers may be other threads.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "hub/bus/console_output.h"

namespace qx::hub {

class TextSink : public ConsoleSink {
  public:
    void Send(std::string_view text) override {
        std::lock_guard<std::mutex> lock(mutex_);
        text_ += text;
    }
    // What was written since the last Take.
    std::string Take() {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::exchange(text_, {});
    }

  private:
    std::mutex mutex_;
    std::string text_;
};

}  // namespace qx::hub
