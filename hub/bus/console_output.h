// Diagnostic text for the developer console. Every part of the hub writes
// through one ConsoleOutput; the console attaches itself while a client is
// connected, and without one the text is discarded (not even formatted).
#pragma once

#include <atomic>
#include <mutex>
#include <string_view>

namespace qx::hub {

// The receiving end: the console's client connection.
class ConsoleSink {
  public:
    virtual ~ConsoleSink() = default;
    virtual void Send(std::string_view text) = 0;
};

class ConsoleOutput {
  public:
    // nullptr detaches. Returns once no send to the previous sink is running,
    // so the caller may free it then.
    void Attach(ConsoleSink* sink);
    bool attached() const { return attached_.load(std::memory_order_acquire); }

    // Formats one text (printf rules, any length) and sends it in one piece.
    // Returns the bytes handed on, 0 when nothing is attached.
    int Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int Write(std::string_view text);

  private:
    std::mutex mutex_;  // texts from different threads never mix
    ConsoleSink* sink_ = nullptr;
    std::atomic<bool> attached_{false};
};

}  // namespace qx::hub
