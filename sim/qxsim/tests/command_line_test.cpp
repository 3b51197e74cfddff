// qxsim's command line without running it: what each asks, the exact
// refusals, and the lines it prints.
#include "sim/qxsim/command_line.h"

#include "sim/zt.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace qx::sim {
namespace {

// What a FILE* took, as text.
class Captured {
  public:
    // open_memstream gives a FILE* whose written bytes appear in data_ and size_ after a flush or
    // close; file_ is null if it could not be made.
    Captured() : file_(open_memstream(&data_, &size_)) {}
    ~Captured() {
        if (file_ != nullptr) {
            std::fclose(file_);
        }
        // The stream is closed before the buffer is freed, since closing may still update data_.
        std::free(data_);
    }
    Captured(const Captured&) = delete;
    Captured& operator=(const Captured&) = delete;

    FILE* file() { return file_; }
    std::string text() {
        // data_ and size_ are only brought up to date by a flush, so text() flushes before
        // copying.
        std::fflush(file_);
        return std::string(data_, size_);
    }

  private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    FILE* file_;
};

struct Refusal {
    std::vector<std::string> args;
    std::string firstLine;  // of standard error
};

TEST(QxsimCommandLine, RefusalsSayWhatIsWrongAndEndWithTwo) {
    // Each case gives the words and the first line expected on standard error. Only the first line
    // is compared, because the unknown-argument refusal also prints the usage after it.
    const Refusal cases[] = {
        {{"--adapter", "pcan"}, "qxsim: unknown adapter \"pcan\" (usb-can or zt)\n"},
        {{"--bogus"}, "qxsim: unknown argument \"--bogus\"\n"},
        // A word that wants a value and has none is no known argument.
        {{"--device"}, "qxsim: unknown argument \"--device\"\n"},
        {{"--adapter", "zt", "--fault", "bad-check"},
         "qxsim: no fault \"bad-check\" for the zt adapter\n"},
        {{"--fault", "chatter"}, "qxsim: no fault \"chatter\" for the usb-can adapter\n"},
        {{"--device", "no-such-device"},
         "qxsim: no simulated device \"no-such-device\" (--list-devices lists them)\n"},
        {{"--device", "probe@254"}, "qxsim: \"254\" is no device address (0 to 253)\n"},
        {{"--device", "probe@0x6G"}, "qxsim: \"0x6G\" is no device address (0 to 253)\n"},
        // The words are read in order: a refused device ends it before the list.
        {{"--device", "probe@0777x", "--list-devices"},
         "qxsim: \"0777x\" is no device address (0 to 253)\n"},
    };
    for (const Refusal& c : cases) {
        // Labels a failure with the first and last word of its case.
        SCOPED_TRACE(c.args.front() + " " + c.args.back());
        Captured out;
        Captured err;
        const QxsimCommand command = ReadCommandLine(c.args, out.file(), err.file());
        EXPECT_FALSE(command.run);
        EXPECT_EQ(command.exitCode, 2);
        // Refusals write nothing to standard output.
        EXPECT_EQ(out.text(), "");
        const std::string said = err.text();
        // With no newline, find returns npos, npos + 1 wraps to 0 and substr(0, 0) is empty, so a
        // missing message fails the comparison.
        EXPECT_EQ(said.substr(0, said.find('\n') + 1), c.firstLine);
    }
}

TEST(QxsimCommandLine, HelpAndTheListEndWithZeroOnStandardOutput) {
    Captured out;
    Captured err;
    // --frames is accepted first, then -h ends the reading, so the following --bogus is never
    // refused and standard error stays empty.
    const std::vector<std::string> help = {"--frames", "-h", "--bogus"};
    const QxsimCommand command = ReadCommandLine(help, out.file(), err.file());
    EXPECT_FALSE(command.run);
    EXPECT_EQ(command.exitCode, 0);
    EXPECT_TRUE(out.text().starts_with("usage: qxsim [--adapter usb-can|zt]")) << out.text();
    EXPECT_NE(out.text().find("Commands:\n"), std::string::npos);
    EXPECT_EQ(err.text(), "");

    Captured list;
    const std::vector<std::string> listing = {"--list-devices"};
    EXPECT_EQ(ReadCommandLine(listing, list.file(), err.file()).exitCode, 0);
    // The probe's line: its name padded to 16 columns, then its default address 0xFB.
    EXPECT_NE(list.text().find("\nprobe            0xFB  "), std::string::npos) << list.text();
}

TEST(QxsimCommandLine, TheOptionsToRunWith) {
    Captured out;
    Captured err;
    // Two faults OR together, and two devices keep their order and their addresses, one written in
    // hex and one in decimal.
    const std::vector<std::string> args = {"--adapter",  "zt",        "--frames",   "--fault",
                                           "chatter",    "--fault",   "no-credits", "--device",
                                           "probe@0x61", "--device",  "probe@7",    "--misbehave",
                                           "silent 97",  "--control", "/tmp/pipe"};
    const QxsimCommand command = ReadCommandLine(args, out.file(), err.file());
    ASSERT_TRUE(command.run) << err.text();
    const QxsimOptions& options = *command.run;
    EXPECT_EQ(options.adapterKind, "zt");
    EXPECT_TRUE(options.printFrames);
    EXPECT_EQ(options.faults, ZtDevice::kChatter | ZtDevice::kNoCredits);
    ASSERT_EQ(options.devices.size(), 2u);
    EXPECT_EQ(options.devices[0].first->name, "probe");
    EXPECT_EQ(options.devices[0].second, 0x61);
    EXPECT_EQ(options.devices[1].second, 7);
    EXPECT_EQ(options.misbehaviours, std::vector<std::string>{"silent 97"});
    EXPECT_EQ(options.controlPath, "/tmp/pipe");
    EXPECT_EQ(out.text() + err.text(), "");

    // No words at all give the defaults: a usb-can adapter with no frames, faults, devices or
    // control pipe.
    const QxsimCommand plain = ReadCommandLine({}, out.file(), err.file());
    ASSERT_TRUE(plain.run);
    EXPECT_EQ(plain.run->adapterKind, "usb-can");
    EXPECT_FALSE(plain.run->printFrames);
    EXPECT_EQ(plain.run->faults, 0u);
    EXPECT_TRUE(plain.run->devices.empty());
    EXPECT_TRUE(plain.run->controlPath.empty());
}

TEST(QxsimCommandLine, PrintedLines) {
    EXPECT_EQ(ShellSetting("QX_SERIAL_PORTS", "/dev/pts/3"), "QX_SERIAL_PORTS='/dev/pts/3'");
    EXPECT_EQ(ShellSetting("X", "it's"), "X='it'\\''s'");
    // 1234567 ms splits into 1234 s and 567 ms; the three bytes follow the length, each after a
    // space.
    EXPECT_EQ(FrameLine(CanFrame::Make(0x19FECA61, {0x05, 0x61, 0xFF}), 1'234'567),
              "(  1234.567)  sim  19FECA61   [3]  05 61 FF");
    // With no data the line ends after the bracketed length and its space.
    EXPECT_EQ(FrameLine(CanFrame::Make(0x18EAFF00, {}), 5), "(     0.005)  sim  18EAFF00   [0] ");
    EXPECT_EQ(NodeList({}), "");
    // 0x0A is padded to two digits, and the separator appears only between addresses.
    EXPECT_EQ(NodeList({0x41, 0x61, 0x0A}), "41, 61, 0A");
}

}  // namespace
}  // namespace qx::sim
