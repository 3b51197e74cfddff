// The qxsim program as a script or an end-to-end test runs it.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <csignal>
#include <cstdlib>

#include "sim/tests/sim_test.h"

extern char** environ;

namespace qx::sim {
namespace {

using test::Bytes;
using test::HostPort;

class Program {
  public:
    explicit Program(std::vector<std::string> args) {
        const char* bin = std::getenv("QX_BIN_DIR");
        if (!bin) {
            return;
        }
        const std::string path = std::string(bin) + "/qxsim";
        args.insert(args.begin(), path);
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        int out[2];
        if (::pipe(out) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        out_ = out[0];
    }
    ~Program() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) {
            ::close(out_);
        }
    }
    bool started() const { return pid_ > 0; }

    std::string ReadLine() {
        std::string line;
        char c;
        while (::read(out_, &c, 1) == 1 && c != '\n') {
            line += c;
        }
        return line;
    }
    // The exit status after `signal`, or -1 when it does not end in time.
    int Stop(int signal) {
        ::kill(pid_, signal);
        for (int i = 0; i < 300; ++i) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }
    int Wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    pid_t pid_ = -1;
    int out_ = -1;
};

#define START_OR_SKIP(program)                                          \
    if (!(program).started()) {                                         \
        GTEST_SKIP() << "qxsim not found (QX_BIN_DIR is set by CTest)"; \
    }

// The path inside NAME='...|path' or NAME='path'.
std::string PathIn(const std::string& line) {
    const auto quote = line.rfind('\'');
    const auto start = line.find_last_of("|'", quote - 1) + 1;
    return line.substr(start, quote - start);
}

TEST(Qxsim, UsbCanSettingFindsTheAdapterAndSigtermStopsIt) {
    Program program({"--adapter", "usb-can"});
    START_OR_SKIP(program);
    const std::string line = program.ReadLine();
    EXPECT_TRUE(line.starts_with("QX_FTDI_DEVICES='USB-CAN Adapter|SIM00001|/dev/pts/")) << line;

    HostPort host(PathIn(line));
    ASSERT_TRUE(host.ok()) << line;
    host.Write(usbcan::Frame(Bytes({0x00, 0x80})));
    EXPECT_EQ(test::Payloads(host.ReadUntil(
                  [](const std::string& in) { return !test::Payloads(in).empty(); })),
              std::vector<std::string>{Bytes({0x00, 0x00, 0x55})});
    EXPECT_EQ(program.Stop(SIGTERM), 0);
}

TEST(Qxsim, ZtSettingAndFramesAndSigint) {
    Program program({"--adapter", "zt", "--frames"});
    START_OR_SKIP(program);
    const std::string line = program.ReadLine();
    EXPECT_TRUE(line.starts_with("QX_SERIAL_PORTS='/dev/pts/")) << line;
    HostPort host(PathIn(line));
    ASSERT_TRUE(host.ok()) << line;
    host.Write("v:\n");
    EXPECT_NE(
        host.ReadUntil([](const std::string& in) { return in.find("\r\nR") != std::string::npos; })
            .find("QME ZT-SERIES SIM 1.0\r\nR"),
        std::string::npos)
        << "identified, then frame lines";
    EXPECT_NE(program.ReadLine().find("  sim  "), std::string::npos) << "frames printed";
    EXPECT_EQ(program.Stop(SIGINT), 0);
}

TEST(Qxsim, RefusesWhatItDoesNotKnow) {
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--adapter", "pcan"}, {"--bogus"}, {"--adapter", "zt", "--fault", "bad-check"}}) {
        Program program(args);
        START_OR_SKIP(program);
        EXPECT_EQ(program.Wait(), 2) << args.back();
    }
}

}  // namespace
}  // namespace qx::sim
