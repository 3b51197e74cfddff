// A named pipe a person or a script writes commands into, one a line
// (`echo "silent 69" > run/qxsim-control`). A thread of its own reads it
// and hands each line, without its end, to the callback; blank lines and
// lines beginning with '#' are skipped. A line over kMaxLine bytes or with
// a NUL byte inside is refused whole, never cut: the refusal callback says
// why, with the line's start escaped (EscapeControlBytes).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace qx::sim {

// `text` fit for one line of a log: control bytes and DEL as \xNN, the
// backslash doubled, everything else as it is.
std::string EscapeControlBytes(std::string_view text);

class ControlPipe {
  public:
    using LineHandler = std::function<void(const std::string& line)>;
    using RefusalHandler = std::function<void(const std::string& why)>;
    static constexpr std::size_t kMaxLine = 4096;

    ControlPipe() = default;
    ControlPipe(const ControlPipe&) = delete;
    ControlPipe& operator=(const ControlPipe&) = delete;
    ~ControlPipe();  // closes

    // Makes the pipe at `path` (owner only; a pipe left there is taken
    // over, any other file is left alone and refused) and starts reading.
    bool Open(const std::string& path, LineHandler onLine, std::string* error,
              RefusalHandler onRefused = {});
    // Stops the reader and removes the pipe.
    void Close();
    bool open() const { return reader_.joinable(); }

  private:
    void Read();

    std::string path_;
    LineHandler onLine_;
    RefusalHandler onRefused_;
    int fd_ = -1;
    int wake_[2] = {-1, -1};
    std::thread reader_;
};

}  // namespace qx::sim
