#include "platform/process.h"

#include <dirent.h>
#include <limits.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "platform/fd_io.h"

extern char** environ;

namespace qx::platform {

namespace {

constexpr const char* kCommandLineVariable = "QX_COMMAND_LINE";
constexpr std::string_view kCommandLinePrefix = "QX_COMMAND_LINE=";
// After SIGKILL a member can still take a moment to leave (a slow exit from
// the kernel); this bounds how long StopProcessGroup waits for that.
constexpr int kAfterKillMs = 2000;
constexpr std::chrono::milliseconds kPollStep{5};

// What this process started: leaders not yet reaped, and the groups that
// may still have members.
struct Children {
    std::mutex mutex;
    std::set<pid_t> unreaped;
    std::set<pid_t> groups;
};

Children& children() {
    static Children* table = new Children;  // used until exit, by any thread
    return *table;
}

bool IsExecutableFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// "X.exe" names the program "X" on this system.
std::string WithoutExe(std::string_view name) {
    constexpr std::string_view kExe = ".exe";
    if (name.size() > kExe.size()) {
        std::string_view tail = name.substr(name.size() - kExe.size());
        bool exe = true;
        for (std::size_t i = 0; i < kExe.size(); ++i) {
            exe = exe && (tail[i] | 0x20) == kExe[i];
        }
        if (exe) {
            return std::string(name.substr(0, name.size() - kExe.size()));
        }
    }
    return {};
}

std::string FirstExecutable(const std::string& path, std::string_view name) {
    if (IsExecutableFile(path)) {
        return path;
    }
    std::string stem = WithoutExe(name);
    if (!stem.empty()) {
        std::string shorter = path.substr(0, path.size() - (name.size() - stem.size()));
        if (IsExecutableFile(shorter)) {
            return shorter;
        }
    }
    return {};
}

// The groups of `among` that still have a living member. kill() also finds
// zombies, which are dead already (and not ours to reap when the group's
// leader left them to init), so a group of zombies only counts as gone. One
// pass over /proc answers for every group.
std::set<pid_t> LiveGroups(const std::set<pid_t>& among) {
    std::set<pid_t> candidates;
    for (pid_t group : among) {
        if (::kill(-group, 0) == 0 || errno != ESRCH) {
            candidates.insert(group);
        }
    }
    if (candidates.empty()) {
        return {};
    }
    DIR* proc = ::opendir("/proc");
    if (!proc) {
        return candidates;
    }
    std::set<pid_t> alive;
    while (dirent* entry = ::readdir(proc)) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9') {
            continue;
        }
        std::ifstream in(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        std::getline(in, line);
        // "pid (name) state ppid pgrp ...": the name may hold anything.
        std::size_t close = line.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        char state = 0;
        long parent = 0;
        long processGroup = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %ld %ld", &state, &parent, &processGroup) ==
                3 &&
            state != 'Z' && state != 'X' &&
            candidates.count(static_cast<pid_t>(processGroup)) != 0) {
            alive.insert(static_cast<pid_t>(processGroup));
            if (alive.size() == candidates.size()) {
                break;
            }
        }
    }
    ::closedir(proc);
    return alive;
}

bool GroupAlive(pid_t group) {
    return !LiveGroups({group}).empty();
}

// Waits until every group is gone or `ms` have passed, whichever is first;
// answers the groups still alive.
std::set<pid_t> WaitGroupsGone(std::set<pid_t> groups, int ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        ReapChildren();
        groups = LiveGroups(groups);
        if (groups.empty() || std::chrono::steady_clock::now() >= deadline) {
            return groups;
        }
        std::this_thread::sleep_for(kPollStep);
    }
}

void ForgetGroup(pid_t group) {
    Children& table = children();
    std::lock_guard lock(table.mutex);
    table.groups.erase(group);
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view commandLine) {
    std::vector<std::string> args;
    std::string current;
    bool inArgument = false;
    bool quoted = false;
    for (char c : commandLine) {
        if (c == '"') {
            quoted = !quoted;
            inArgument = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inArgument) {
                args.push_back(std::move(current));
                current.clear();
                inArgument = false;
            }
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument) {
        args.push_back(std::move(current));
    }
    return args;
}

std::string ResolveProgram(std::string_view name, const std::vector<std::string>& folders) {
    if (name.empty() || name.find('\0') != std::string_view::npos) {
        return {};
    }
    if (name.find('/') != std::string_view::npos) {
        std::string_view base = name.substr(name.rfind('/') + 1);
        return FirstExecutable(std::string(name), base);
    }
    for (const std::string& folder : folders) {
        if (folder.empty()) {
            continue;  // would mean the current folder
        }
        std::string path = folder.back() == '/' ? folder : folder + "/";
        path += name;
        std::string found = FirstExecutable(path, name);
        if (!found.empty()) {
            return found;
        }
    }
    return {};
}

StartedProgram StartProgram(const std::string& path, std::string_view commandLine) {
    StartedProgram started;
    if (path.find('/') == std::string::npos) {
        started.error = "Cannot start " + path + ": a program path is needed";
        return started;
    }
    if (commandLine.find('\0') != std::string_view::npos) {
        started.error = "Cannot start " + path + ": the command line holds a NUL byte";
        return started;
    }

    std::vector<std::string> args = SplitCommandLine(commandLine);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    std::string ownVariable = std::string(kCommandLinePrefix) + std::string(commandLine);
    std::vector<char*> envp;
    for (char** entry = environ; entry && *entry; ++entry) {
        if (std::string_view(*entry).substr(0, kCommandLinePrefix.size()) != kCommandLinePrefix) {
            envp.push_back(*entry);
        }
    }
    envp.push_back(ownVariable.data());
    envp.push_back(nullptr);

    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_init(&actions);
    // Its own group, so that stopping it reaches everything it starts; a
    // clean signal state, whatever this process blocks or ignores.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    // Descriptors that some library opened without close-on-exec (a lock
    // file above all) must not live on in a module after we exit.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    pid_t pid = -1;
    int result = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (result != 0) {
        started.error = detail::ErrnoText("Cannot start " + path, result);
        return started;
    }
    {
        Children& table = children();
        std::lock_guard lock(table.mutex);
        table.unreaped.insert(pid);
        table.groups.insert(pid);
    }
    started.ok = true;
    started.pid = pid;
    return started;
}

std::vector<pid_t> RunningGroups(const std::vector<pid_t>& processGroups) {
    ReapChildren();
    std::set<pid_t> ours;
    {
        Children& table = children();
        std::lock_guard lock(table.mutex);
        for (pid_t group : processGroups) {
            if (group > 1 && table.groups.count(group) != 0) {
                ours.insert(group);
            }
        }
    }
    const std::set<pid_t> alive = LiveGroups(ours);
    std::vector<pid_t> running;
    for (pid_t group : processGroups) {
        if (alive.count(group) != 0) {
            running.push_back(group);
        }
    }
    return running;
}

bool StopProcessGroup(pid_t processGroup, int graceMs) {
    return StopProcessGroups({processGroup}, graceMs);
}

bool StopProcessGroups(const std::vector<pid_t>& processGroups, int graceMs) {
    bool allGone = true;
    std::set<pid_t> ours;
    {
        Children& table = children();
        std::lock_guard lock(table.mutex);
        for (pid_t group : processGroups) {
            if (group <= 1 || group == ::getpgrp()) {
                allGone = false;
            } else if (table.groups.count(group) != 0) {
                ours.insert(group);
            }
        }
    }
    for (pid_t group : processGroups) {
        // Not started here, or known gone: its number may belong to
        // someone else by now.
        if (group > 1 && group != ::getpgrp() && ours.count(group) == 0 && GroupAlive(group)) {
            allGone = false;
        }
    }
    // Every group is told at once and all share one grace period.
    std::set<pid_t> told;
    for (pid_t group : ours) {
        if (::kill(-group, SIGTERM) == 0) {
            ::kill(-group, SIGCONT);  // a stopped member must see the SIGTERM
            told.insert(group);
        }
    }
    std::set<pid_t> left = WaitGroupsGone(told, graceMs < 0 ? 0 : graceMs);
    for (pid_t group : left) {
        ::kill(-group, SIGKILL);
    }
    for (pid_t group : ours) {
        if (told.count(group) == 0) {
            left.insert(group);
        }
    }
    left = WaitGroupsGone(left, kAfterKillMs);
    for (pid_t group : ours) {
        if (left.count(group) == 0) {
            ForgetGroup(group);
        }
    }
    return allGone && left.empty();
}

void ReapChildren() {
    Children& table = children();
    std::lock_guard lock(table.mutex);
    for (auto it = table.unreaped.begin(); it != table.unreaped.end();) {
        int status = 0;
        pid_t done = ::waitpid(*it, &status, WNOHANG);
        if (done == *it || (done < 0 && errno == ECHILD)) {
            it = table.unreaped.erase(it);
        } else {
            ++it;
        }
    }
    // A group whose leader has been reaped is forgotten once it is empty,
    // before its number can be handed to an unrelated group.
    for (auto it = table.groups.begin(); it != table.groups.end();) {
        if (table.unreaped.count(*it) == 0 && ::kill(-*it, 0) != 0 && errno == ESRCH) {
            it = table.groups.erase(it);
        } else {
            ++it;
        }
    }
}

std::string ProgramCommandLine(int argc, char** argv) {
    if (const char* text = std::getenv(kCommandLineVariable)) {
        return text;
    }
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) {
            line += ' ';
        }
        line += argv[i];
    }
    return line;
}

std::string OwnExecutableDir() {
    char path[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) {
        return {};
    }
    std::string text(path, static_cast<std::size_t>(n));
    std::size_t slash = text.rfind('/');
    if (slash == std::string::npos) {
        return {};
    }
    return slash == 0 ? std::string("/") : text.substr(0, slash);
}

std::string ProgramNameOf(int pid) {
    if (pid <= 0) {
        return {};
    }
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

void RaiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

std::size_t DescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return 0;
    }
    return limit.rlim_cur == RLIM_INFINITY ? std::numeric_limits<std::size_t>::max()
                                           : static_cast<std::size_t>(limit.rlim_cur);
}

std::size_t OpenDescriptors() {
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr) {
        return std::numeric_limits<std::size_t>::max();  // cannot look: none taken as free
    }
    std::size_t open = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.') {
            ++open;
        }
    }
    ::closedir(dir);
    return open > 0 ? open - 1 : 0;  // the listing's own descriptor
}

std::size_t FreeDescriptors() {
    const std::size_t limit = DescriptorLimit();
    const std::size_t open = OpenDescriptors();
    return limit > open ? limit - open : 0;
}

}  // namespace qx::platform
