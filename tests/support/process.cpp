/*
 * Spawns test programs with posix_spawn, each in its own process group and tagged with a unique
 * QX_RIG_PROCESS environment entry, and tracks their output, input and exit. Output goes to a file
 * or to a pipe that ReadSome appends to out_, and ReadLine and ReadUntil read from that buffer.
 * Input is a pipe only when asked for. Reap first sees the exit without collecting it, kills the
 * rest of the group while the group id is still held, then collects the status. The destructor
 * also scans /proc for processes still carrying the tag, even ones that left the group, and kills
 * them.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <utility>

#include "platform/process.h"

extern char** environ;

namespace qx::rig {

std::string Program(const std::string& name) {
    const char* bin = std::getenv("QX_BIN_DIR");
    // Without QX_BIN_DIR the bare name is returned, and posix_spawn takes it as a path from the
    // working directory without searching PATH.
    return bin ? std::string(bin) + "/" + name : name;
}

namespace {

// The test's environment with `extra` laid over it.
std::vector<std::string> Environment(const std::vector<std::string>& extra) {
    // byName keeps the latest entry per name and order keeps each name's first position. So
    // PATH=/a in the environment followed by PATH=/b in extra gives a single PATH=/b where PATH
    // stood.
    std::map<std::string, std::string> byName;
    std::vector<std::string> order;
    auto put = [&](const std::string& entry) {
        const std::string name = entry.substr(0, entry.find('='));
        if (byName.find(name) == byName.end()) {
            order.push_back(name);
        }
        byName[name] = entry;
    };
    for (char** e = environ; *e != nullptr; ++e) {
        put(*e);
    }
    for (const std::string& entry : extra) {
        put(entry);
    }
    std::vector<std::string> out;
    for (const std::string& name : order) {
        out.push_back(byName[name]);
    }
    return out;
}

// Whether the environment `pid` was started with holds the entry `mark`.
bool Carries(const std::string& pid, const std::string& mark) {
    // The file lists NUL-separated entries of the start-up environment; a process that has gone,
    // or cannot be read, matches nothing.
    std::ifstream in("/proc/" + pid + "/environ", std::ios::binary);
    std::string entry;
    while (std::getline(in, entry, '\0')) {
        if (entry == mark) {
            return true;
        }
    }
    return false;
}

// Running or stopped; a zombie is gone as far as the test goes (its parent,
// init for an orphan, collects it).
bool Alive(const std::string& pid) {
    std::ifstream in("/proc/" + pid + "/stat");
    std::string stat;
    std::getline(in, stat);
    // The name in parentheses may hold spaces or ')', so the state letter is taken after the last
    // ')': "12 (a b) S" gives 'S'.
    const std::size_t paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z';
}

// The live processes of this machine whose environment carries `mark`.
std::vector<pid_t> Marked(const std::string& mark) {
    std::vector<pid_t> found;
    std::error_code error;
    for (std::filesystem::directory_iterator entry("/proc", error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename();
        // Only numeric entries are processes, and this test's own pid is skipped.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(name) == ::getpid()) {
            continue;
        }
        // A zombie is not counted, so a zombie not yet collected does not keep EndMarked looping
        // until its deadline.
        if (Carries(name, mark) && Alive(name)) {
            found.push_back(std::stoi(name));
        }
    }
    return found;
}

// Ends (SIGKILL) every process that carries `mark`, each with its group,
// and waits until they are gone. A module program that its killed hub
// left orphaned would otherwise outlive the test.
void EndMarked(const std::string& mark) {
    // After 10 s it returns even if some remain; scans repeat every 20 ms.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        const std::vector<pid_t> left = Marked(mark);
        if (left.empty() || std::chrono::steady_clock::now() >= deadline) {
            return;
        }
        for (pid_t pid : left) {
            ::kill(-pid, SIGKILL);  // the group it leads, if it leads one
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, WNOHANG);  // ours only if this test adopted it
        }
        ::usleep(20000);
    }
}

// The pointers point into `texts`, which must outlive the array and stay unchanged; the trailing
// null ends argv and envp.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (std::string& text : texts) {
        out.push_back(text.data());
    }
    out.push_back(nullptr);
    return out;
}

}  // namespace

Process::Process(const std::string& path, std::vector<std::string> args, ProcessOptions options) {
    Spawn(path, std::move(args), options);
}

Process Process::FromCommandLine(const std::string& path, const std::string& commandLine,
                                 ProcessOptions options) {
    options.env.push_back("QX_COMMAND_LINE=" + commandLine);
    Process process;
    process.Spawn(path, platform::SplitCommandLine(commandLine), options);
    return process;
}

void Process::Spawn(const std::string& path, std::vector<std::string> args,
                    const ProcessOptions& options) {
    static std::atomic<unsigned> serial{0};
    // The serial is atomic across threads, and the test's own pid separates tags from other test
    // processes.
    mark_ = "QX_RIG_PROCESS=" + std::to_string(::getpid()) + "." + std::to_string(++serial);
    // The path also serves as argv[0].
    args.insert(args.begin(), path);
    std::vector<char*> argv = Pointers(args);
    std::vector<std::string> extra = options.env;
    extra.push_back(mark_);
    std::vector<std::string> env = Environment(extra);
    std::vector<char*> envp = Pointers(env);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int out[2] = {-1, -1};
    int in[2] = {-1, -1};
    if (options.outFile.empty()) {
        // O_CLOEXEC keeps both pipe ends out of the child except the dup2 copy on descriptor 1. A
        // pipe failure leaves pid_ at -1 with the reason in error_.
        if (::pipe2(out, O_CLOEXEC) != 0) {
            error_ = std::strerror(errno);
            return;
        }
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, options.outFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    // If the input pipe cannot be made, the child reads /dev/null instead.
    if (options.pipeInput && ::pipe2(in, O_CLOEXEC) == 0) {
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    // Without an errFile, the child inherits the test's standard error.
    if (!options.errFile.empty()) {
        posix_spawn_file_actions_addopen(&actions, 2, options.errFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own group, so that ending it ends whatever it started too.
    posix_spawnattr_setpgroup(&attributes, 0);
    // SETSIGMASK with an empty set unblocks every signal in the child, and SETSIGDEF restores
    // default handling of TERM, INT and PIPE, so Stop's SIGTERM ends it whatever the test does
    // with those signals.
    short flags = POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, flags);

    const int failed =
        posix_spawn(&pid_, path.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn reports failure as a returned error number, not through errno.
    if (failed != 0) {
        pid_ = -1;
        error_ = path + ": " + std::strerror(failed);
    } else {
        startedAt_ = std::chrono::steady_clock::now();
    }
    // The child's pipe ends are closed here, so the output pipe reaches end of file once the child
    // and anything holding its copy close it.
    for (int fd : {out[1], in[0]}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    outFd_ = out[0];
    inFd_ = in[1];
    if (failed != 0) {
        // After a failed spawn the input end is closed, so WriteInput returns false.
        CloseInput();
    }
}

// The moved-from object keeps pid -1, closed descriptors and an empty tag, so its destructor
// neither kills nor closes anything.
Process::Process(Process&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      outFd_(std::exchange(other.outFd_, -1)),
      inFd_(std::exchange(other.inFd_, -1)),
      out_(std::move(other.out_)),
      lineStart_(other.lineStart_),
      exitCode_(other.exitCode_),
      error_(std::move(other.error_)),
      mark_(std::exchange(other.mark_, {})),
      startedAt_(other.startedAt_),
      endedAt_(other.endedAt_) {}

Process::~Process() {
    if (pid_ > 0) {
        // The whole group: a program's own children go with it.
        ::kill(-pid_, SIGKILL);
        // A blocking collect after SIGKILL.
        Reap(true);
    }
    // The tag is empty only in a moved-from object.
    if (!mark_.empty()) {
        // What it started in groups of their own, running or orphaned.
        EndMarked(mark_);
    }
    CloseInput();
    if (outFd_ >= 0) {
        ::close(outFd_);
    }
}

bool Process::Reap(bool block) {
    if (pid_ <= 0) {
        // Already collected: true only if an exit code was recorded.
        return exitCode_.has_value();
    }
    // Seen ended but not yet collected, its group id cannot be taken by
    // anyone else: end what it left in the group, then collect it.
    siginfo_t info{};
    int result;
    do {
        // With WNOHANG and no exit yet, waitid returns 0 and leaves si_pid 0, which the check
        // below reads as still running.
        result = ::waitid(P_PID, static_cast<id_t>(pid_), &info,
                          WEXITED | WNOWAIT | (block ? 0 : WNOHANG));
    } while (result < 0 && errno == EINTR);
    if (result != 0 || info.si_pid != pid_) {
        return false;
    }
    ::kill(-pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    endedAt_ = std::chrono::steady_clock::now();
    // A death by signal maps to 128 plus its number, as shells report it: SIGKILL (9) gives 137.
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    pid_ = -1;
    return true;
}

bool Process::running() {
    // Asking whether it runs may collect the process as a side effect.
    return pid_ > 0 && !Reap(false);
}

void Process::ReadSome(std::chrono::milliseconds wait) {
    if (outFd_ < 0) {
        return;
    }
    pollfd p{outFd_, POLLIN, 0};
    // No data within `wait`, or a poll error, returns without reading; a hang-up wakes poll, and
    // the read then gives 0.
    if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) {
        return;
    }
    char buffer[4096];
    const ssize_t n = ::read(outFd_, buffer, sizeof buffer);
    if (n > 0) {
        // A failed read leaves the descriptor open for another try.
        out_.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0) {
        ::close(outFd_);  // the program closed its end
        outFd_ = -1;
    }
}

std::optional<std::string> Process::ReadLine(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // lineStart_ marks where unread text starts; out_ keeps everything, so ReadUntil still
        // sees lines ReadLine has returned.
        const std::size_t end = out_.find('\n', lineStart_);
        if (end != std::string::npos) {
            std::string line = out_.substr(lineStart_, end - lineStart_);
            lineStart_ = end + 1;
            return line;
        }
        // Once the pipe is closed, a last line without '\n' is never returned.
        if (outFd_ < 0 || std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        ReadSome(std::chrono::milliseconds(20));
    }
}

bool Process::ReadUntil(const std::string& text, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The search covers all of out_ from the beginning, so text read long ago also matches.
    while (out_.find(text) == std::string::npos) {
        if (outFd_ < 0 || std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        ReadSome(std::chrono::milliseconds(20));
    }
    return true;
}

bool Process::WriteInput(const std::string& text) {
    std::size_t done = 0;
    // With no input pipe the loop is skipped and the result is false; a failed write also returns
    // false.
    while (inFd_ >= 0 && done < text.size()) {
        const ssize_t n = ::write(inFd_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return inFd_ >= 0;
}

void Process::CloseInput() {
    if (inFd_ >= 0) {
        ::close(inFd_);
        inFd_ = -1;
    }
}

std::optional<int> Process::Wait(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!Reap(false)) {
        // No process left (failed spawn, or collected elsewhere) or time up: the recorded code, or
        // nullopt.
        if (pid_ <= 0 || std::chrono::steady_clock::now() >= deadline) {
            return exitCode_;
        }
        // Keep its output pipe drained, so that it never blocks writing.
        if (outFd_ >= 0) {
            ReadSome(std::chrono::milliseconds(10));
        } else {
            ::usleep(5000);
        }
    }
    // Ended, everything it wrote is in the pipe: take it, so that output()
    // holds all of it once Wait returns.
    // (A child it left behind may hold the pipe and write on: a bound.)
    for (std::size_t before = out_.size() + 1, reads = 0;
         outFd_ >= 0 && out_.size() != before && reads < 1024; ++reads) {
        // before starts one past the size, so at least one read runs; the loop stops when a read
        // adds nothing, the pipe closes, or after 1024 reads.
        before = out_.size();
        ReadSome(std::chrono::milliseconds(0));
    }
    return exitCode_;
}

std::optional<int> Process::Stop(int signal, std::chrono::milliseconds limit) {
    if (pid_ > 0) {
        ::kill(pid_, signal);
    }
    return Wait(limit);
}

std::chrono::microseconds Process::runTime() const {
    // A zero start time means the spawn never succeeded, so the run time is zero.
    if (startedAt_ == std::chrono::steady_clock::time_point{}) {
        return {};
    }
    // A process still running is measured up to now.
    const auto end = exitCode_ ? endedAt_ : std::chrono::steady_clock::now();
    return std::chrono::duration_cast<std::chrono::microseconds>(end - startedAt_);
}

}  // namespace qx::rig
