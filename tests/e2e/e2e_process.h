// What the end-to-end tests share: waiting for a condition, the suite's
// programs started as processes with the test's environment, and a free
// loopback port for the developer console.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/tcp.h"

extern char** environ;

namespace qx::e2e {

using namespace std::chrono_literals;

inline bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

inline std::string Program(const std::string& name) {
    const char* bin = std::getenv("QX_BIN_DIR");
    return bin ? std::string(bin) + "/" + name : name;
}

// A program of the suite, started with the test's environment; its
// standard output goes to a pipe or a file.
class Process {
  public:
    Process(const std::string& path, std::vector<std::string> args,
            const std::string& outFile = {}) {
        args.insert(args.begin(), path);
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        int out[2] = {-1, -1};
        if (outFile.empty()) {
            if (::pipe(out) != 0) {
                return;
            }
            posix_spawn_file_actions_adddup2(&actions, out[1], 1);
            posix_spawn_file_actions_addclose(&actions, out[0]);
        } else {
            posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0600);
        }
        if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        if (out[1] >= 0) {
            ::close(out[1]);
            out_ = out[0];
        }
    }
    ~Process() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) {
            ::close(out_);
        }
    }
    bool started() const { return pid_ > 0; }

    // One line of standard output, waiting at most `limit`.
    std::string ReadLine(std::chrono::milliseconds limit = 10s) {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) {
                continue;
            }
            char c;
            if (::read(out_, &c, 1) != 1 || c == '\n') {
                break;
            }
            line += c;
        }
        return line;
    }
    // The exit code once it has ended, or -1 when it does not end in time.
    int Wait(std::chrono::milliseconds limit) {
        int status = 0;
        const bool ended =
            WaitFor([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, limit);
        if (!ended) {
            return -1;
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    int Stop(int signal, std::chrono::milliseconds limit = 10s) {
        ::kill(pid_, signal);
        return Wait(limit);
    }

  private:
    pid_t pid_ = -1;
    int out_ = -1;
};

inline std::uint16_t FreePort() {
    auto listener = qx::platform::TcpListener::ListenLoopback(0);
    return listener ? listener->port() : 0;
}

}  // namespace qx::e2e
