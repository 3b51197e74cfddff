// A program for the process tests. It writes what it was started with to
// the file named by $QX_HELPER_OUT, then waits to be stopped.
//   QX_HELPER_CHILD=1        also start a child that sleeps in the same group
//   QX_HELPER_IGNORE_TERM=1  ignore SIGTERM (the child too)
//   QX_HELPER_TERM_MARK=path on SIGTERM create the file `path` and go on
//   QX_HELPER_EXIT=1         end at once after writing
//   QX_HELPER_PROBE_FD=n     record whether descriptor n is open
#include <fcntl.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/process.h"

namespace {

bool Flag(const char* name) {
    const char* value = std::getenv(name);
    return value && std::strcmp(value, "1") == 0;
}

const char* termMark = nullptr;

void MarkTerm(int) {
    const int fd = ::open(termMark, O_WRONLY | O_CREAT, 0644);
    if (fd >= 0) {
        ::close(fd);
    }
}

void SleepForever() {
    for (;;) {
        ::pause();
    }
}

}  // namespace

int main(int argc, char** argv) {
    const char* out = std::getenv("QX_HELPER_OUT");
    if (!out) {
        return 2;
    }
    if (Flag("QX_HELPER_IGNORE_TERM")) {
        std::signal(SIGTERM, SIG_IGN);
    }
    termMark = std::getenv("QX_HELPER_TERM_MARK");
    if (termMark != nullptr) {
        std::signal(SIGTERM, MarkTerm);
    }
    pid_t child = 0;
    if (Flag("QX_HELPER_CHILD")) {
        child = ::fork();
        if (child == 0) {
            SleepForever();
        }
    }

    std::string record;
    record += "pid=" + std::to_string(::getpid()) + "\n";
    record += "pgid=" + std::to_string(::getpgrp()) + "\n";
    record += "child=" + std::to_string(child) + "\n";
    record += "argc=" + std::to_string(argc) + "\n";
    for (int i = 0; i < argc; ++i) {
        record += "argv=" + std::string(argv[i]) + "\n";
    }
    const char* line = std::getenv("QX_COMMAND_LINE");
    record += std::string("env=") + (line ? line : "(unset)") + "\n";
    record += "raw=" + qx::platform::ProgramCommandLine(argc, argv) + "\n";
    record += "dir=" + qx::platform::OwnExecutableDir() + "\n";
    // A descriptor the test left open without close-on-exec.
    if (const char* probe = std::getenv("QX_HELPER_PROBE_FD")) {
        bool open = ::fcntl(std::atoi(probe), F_GETFD) >= 0;
        record += std::string("probe=") + (open ? "open" : "closed") + "\n";
    }

    // Written whole under a temporary name, so the test never reads half.
    std::string temporary = std::string(out) + ".tmp";
    if (FILE* file = std::fopen(temporary.c_str(), "w")) {
        std::fwrite(record.data(), 1, record.size(), file);
        std::fclose(file);
        std::rename(temporary.c_str(), out);
    }
    if (Flag("QX_HELPER_EXIT")) {
        return 0;
    }
    SleepForever();
}
