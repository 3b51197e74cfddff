// The qxsim program as a script or an end-to-end test runs it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>

#include <csignal>

#include "sim/tests/sim_test.h"
#include "tests/kit/files.h"
#include "tests/kit/scratch.h"
#include "tests/kit/wait.h"
#include "tests/support/process.h"

namespace qx::sim {
namespace {

using test::Bytes;
using test::HostPort;
using namespace std::chrono_literals;

// qxsim as a process, started the way the end-to-end tests start programs.
class Program : public rig::Process {
  public:
    explicit Program(std::vector<std::string> args, rig::ProcessOptions options = {})
        : rig::Process(rig::Program("qxsim"), std::move(args), std::move(options)) {}
    // Waits at most ten seconds for the exit code; an empty result becomes -1, a code no test here
    // expects, so a program that has not ended fails the check.
    int Wait() { return rig::Process::Wait(kit::Patient(10s)).value_or(-1); }
    int Stop(int signal) { return rig::Process::Stop(signal, kit::Patient(10s)).value_or(-1); }
    // An empty string means no line came; the device-listing loop below stops on it.
    std::string ReadLine() { return rig::Process::ReadLine().value_or(""); }
};

// A macro because GTEST_SKIP returns from the function it is written in, and only a return from
// the test body ends the test; inside the loop in RefusesWhatItDoesNotKnow it skips every
// remaining case.
#define START_OR_SKIP(program)                                          \
    if (!(program).started()) {                                         \
        GTEST_SKIP() << "qxsim not found (QX_BIN_DIR is set by CTest)"; \
    }

// The path inside NAME='...|path' or NAME='path'.
std::string PathIn(const std::string& line) {
    // Works back from the closing quote: whichever of a bar or the opening quote comes last before
    // it marks the start, so 'USB-CAN Adapter|SIM00001|/dev/pts/3' and '/dev/pts/4' both give the
    // /dev/pts path; searching from quote - 1 keeps the closing quote itself from matching.
    const auto quote = line.rfind('\'');
    const auto start = line.find_last_of("|'", quote - 1) + 1;
    return line.substr(start, quote - start);
}

// The device-list line names the pseudo-terminal; a framed 00 80 sent before any start command
// gets the power-up answer 00 00 55 seen in UsbCanDevice's tests.
TEST(Qxsim, UsbCanSettingFindsTheAdapterAndSigtermStopsIt) {
    Program program({"--adapter", "usb-can"});
    START_OR_SKIP(program);
    const std::string line = program.ReadLine();
    EXPECT_TRUE(line.starts_with("QX_FTDI_DEVICES='USB-CAN Adapter|SIM00001|/dev/pts/")) << line;

    HostPort host(PathIn(line));
    ASSERT_TRUE(host.ok()) << line;
    host.Write(usbcan::Frame(Bytes({0x00, 0x80})));
    // Reads until at least one whole payload is deframed, then compares all payloads read so far,
    // so an extra payload ahead of the reply fails.
    EXPECT_EQ(test::Payloads(host.ReadUntil(
                  [](const std::string& in) { return !test::Payloads(in).empty(); })),
              std::vector<std::string>{Bytes({0x00, 0x00, 0x55})});
    EXPECT_EQ(program.Stop(SIGTERM), 0);
}

// The zt setting speaks text lines; reading stops at the first \r\nR, which the identification
// text must directly precede.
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

// Each set names something qxsim does not accept (adapter, option, fault, device, address or
// misbehaviour text), and each must make it exit with code 2 instead of running.
TEST(Qxsim, RefusesWhatItDoesNotKnow) {
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"--adapter", "pcan"},
                                               {"--bogus"},
                                               {"--adapter", "zt", "--fault", "bad-check"},
                                               {"--device", "no-such-device"},
                                               {"--device", "probe@254"},
                                               {"--device", "probe@0x6G"},
                                               {"--misbehave", "silent 0x41 now"},
                                               {"--misbehave", "silent 0x77"}}) {
        Program program(args);
        START_OR_SKIP(program);
        EXPECT_EQ(program.Wait(), 2) << args.back();
    }
}

TEST(Qxsim, AddsTheSimulatedDevicesAsked) {
    {
        Program list({"--list-devices"});
        START_OR_SKIP(list);
        // Every device, one a line, in name order.
        std::vector<std::string> lines;
        for (std::string line = list.ReadLine(); !line.empty(); line = list.ReadLine()) {
            lines.push_back(line);
        }
        // Each line begins with the device name, so sorted lines mean name order.
        EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end()));
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.starts_with("probe            0xFB  ");
        }));
        EXPECT_EQ(list.Wait(), 0);
    }
    Program program({"--adapter", "zt", "--frames", "--device", "probe@0x61"});
    START_OR_SKIP(program);
    EXPECT_TRUE(program.ReadLine().starts_with("QX_SERIAL_PORTS=")) << "settings first";
    std::string line;
    bool seen = false;
    // At most 50 lines are read, so a probe that never speaks ends the loop instead of hanging the
    // test.
    for (int i = 0; i < 50 && !seen; ++i) {
        line = program.ReadLine();
        // The probe's DM-RV from 0x61, default address 0x61.
        seen = line.find("19FECA61   [8]  05 61") != std::string::npos;
    }
    EXPECT_TRUE(seen) << line;
    EXPECT_EQ(program.Stop(SIGTERM), 0);
}

// Counts overlapping matches too, since each search resumes one past the last hit: "aa" occurs
// twice in "aaa".
std::size_t QxsimCount(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

TEST(Qxsim, HelpListsTheMisbehaviours) {
    Program help({"--help"});
    START_OR_SKIP(help);
    // Waits for exit first so output() holds the whole help text.
    help.Wait();
    for (const char* what :
         {"--misbehave COMMAND", "--control PATH", "silent ADDR", "refuse ADDR", "delay ADDR TIME",
          "loss ADDR", "reboot ADDR TIME", "set ADDR", "status ADDR every TIME|onchange"}) {
        EXPECT_NE(help.output().find(what), std::string::npos) << what;
    }
}

// The 97 in the control lines is decimal for 0x61, the probe's address.
TEST(Qxsim, TheControlPipeSilencesADeviceWhileItRuns) {
    const kit::ScratchDir dir;
    ASSERT_FALSE(dir.path().empty());
    const std::string pipe = dir / "control";
    // qxsim's error stream goes to this file, which tell polls for each reply.
    const std::string log = dir / "stderr";
    {
        Program program({"--adapter", "zt", "--frames", "--device", "probe@0x61", "--misbehave",
                         "delay 97 20ms", "--control", pipe},
                        {.errFile = log});
        START_OR_SKIP(program);
        const std::string dmRv = "19FECA61   [8]  05 61";
        ASSERT_TRUE(program.ReadUntil(dmRv, 10s)) << program.output();
        const auto tell = [&](const std::string& lines, const std::string& reply) {
            // A non-blocking write-only open of a FIFO fails at once when no reader has it open,
            // so this check shows whether qxsim is reading the pipe.
            const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
            EXPECT_GE(fd, 0) << pipe;
            EXPECT_GT(::write(fd, lines.data(), lines.size()), 0);
            ::close(fd);
            return test::WaitFor(
                [&] { return kit::ReadFile(log).find(reply) != std::string::npos; }, 10s);
        };
        // A line with a NUL inside is refused whole, named with it escaped.
        ASSERT_TRUE(tell(std::string("resume 97\0x\n", 12),
                         "qxsim: control pipe: line with a NUL byte refused: resume 97\\x00x"))
            << kit::ReadFile(log);
        // Both lines go in one write; the reply to the unknown verb, then the silent reply in the
        // log, show each line of the write was handled.
        ASSERT_TRUE(tell("silent 97\njump 97\n", "qxsim: jump 97: error: cannot make sense"))
            << kit::ReadFile(log);
        EXPECT_NE(kit::ReadFile(log).find("qxsim: silent 97: silent"), std::string::npos);
        // "nothing more" never appears, so this reads the full 300 ms, taking in frames printed
        // before the silence took hold.
        program.ReadUntil("nothing more", 300ms);  // what it printed before
        const std::size_t before = QxsimCount(program.output(), dmRv);
        program.ReadUntil("nothing more", 2500ms);
        EXPECT_EQ(QxsimCount(program.output(), dmRv), before) << "silent: no DM-RV";
        ASSERT_TRUE(tell("resume 97\n", "qxsim: resume 97: back on the bus"));
        // After resume, reads in 100 ms slices until the count passes the baseline.
        EXPECT_TRUE(test::WaitFor(
            [&] {
                program.ReadUntil("nothing more", 100ms);
                return QxsimCount(program.output(), dmRv) > before;
            },
            10s));
        EXPECT_EQ(program.Stop(SIGTERM), 0);
    }
    // The Program ended with its block, so the pipe path must no longer exist.
    struct stat info {};
    EXPECT_NE(::lstat(pipe.c_str(), &info), 0) << "the pipe goes with qxsim";
}

}  // namespace
}  // namespace qx::sim
