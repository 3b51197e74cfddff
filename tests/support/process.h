// A program of the suite as a process for a test: started directly in a
// process group of its own with the test's environment (plus what the
// test adds), standard input and output on pipes or files on request, its
// exit code and run time observable. The destructor ends the whole group
// (SIGKILL) if it is still running, so a failed assertion leaves nothing
// behind; and with it every process started from it in a group of its own
// (a module the hub started), even once it was orphaned by a killed hub:
// each carries the process's mark, QX_RIG_PROCESS, in its environment.
#pragma once

#include <sys/types.h>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace qx::rig {

// The folder of the suite's programs ($QX_BIN_DIR, set by CTest) joined
// with `name`; the bare name without it.
std::string Program(const std::string& name);

struct ProcessOptions {
    // NAME=value entries added to (or replacing in) the environment.
    std::vector<std::string> env{};
    // Standard input from a pipe the test writes (else /dev/null).
    bool pipeInput = false;
    // Standard output to this file; empty: to a pipe the test reads.
    std::string outFile{};
    // Standard error to this file; empty: the test's own.
    std::string errFile{};
};

class Process {
  public:
    Process(const std::string& path, std::vector<std::string> args, ProcessOptions options = {});
    // A module program as the hub starts it: the arguments split from
    // `commandLine`, which is also QX_COMMAND_LINE.
    static Process FromCommandLine(const std::string& path, const std::string& commandLine,
                                   ProcessOptions options = {});
    ~Process();
    Process(Process&& other) noexcept;
    Process& operator=(Process&&) = delete;
    Process(const Process&) = delete;

    bool started() const { return pid_ > 0 || exitCode_.has_value(); }
    pid_t pid() const { return pid_; }  // also its process group
    const std::string& error() const { return error_; }

    // One line of standard output (without its end), waiting at most
    // `limit`; nullopt when none came whole in time (what came stays).
    std::optional<std::string> ReadLine(std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Reads standard output until `text` shows up in what was read since
    // the start; everything read so far.
    bool ReadUntil(const std::string& text, std::chrono::milliseconds limit);
    const std::string& output() const { return out_; }

    bool WriteInput(const std::string& text);
    void CloseInput();

    // The exit code once it has ended (128 + signal when killed), or
    // nullopt when it does not end in time.
    std::optional<int> Wait(std::chrono::milliseconds limit);
    std::optional<int> exitCode() const { return exitCode_; }
    bool running();
    // Signals the process (not its group) and waits for its end.
    std::optional<int> Stop(int signal, std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Start to end (or to now while it runs).
    std::chrono::microseconds runTime() const;

  private:
    Process() = default;
    void Spawn(const std::string& path, std::vector<std::string> args,
               const ProcessOptions& options);
    bool Reap(bool block);
    void ReadSome(std::chrono::milliseconds wait);

    pid_t pid_ = -1;
    int outFd_ = -1;
    int inFd_ = -1;
    std::string out_;
    std::size_t lineStart_ = 0;
    std::optional<int> exitCode_;
    std::string error_;
    // QX_RIG_PROCESS=<test's pid>.<serial>; empty once moved from.
    std::string mark_;
    std::chrono::steady_clock::time_point startedAt_{};
    std::chrono::steady_clock::time_point endedAt_{};
};

}  // namespace qx::rig
