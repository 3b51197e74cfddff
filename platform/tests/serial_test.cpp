/*
 * Tests the serial layer. SerialCandidates lists device paths, either from QX_SERIAL_PORTS or from
 * the ACM and USB devices present. SerialPort is opened on the slave side of a PtyPair whose
 * master plays the device, and the fixture opens and configures it at 9600 baud, 8 data bits, no
 * parity and 1 stop bit before each test. The tests then move bytes both ways, change and refuse
 * line settings, check exclusive use, a vanished device, large and concurrent writes, and a Close
 * from another thread. Port reads never wait, so the helpers loop against a deadline instead.
 */
#include "platform/serial.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "platform/tests/pty_pair.h"
#include "platform/tests/scratch.h"
#include "tests/kit/wait.h"

namespace qx::platform {
namespace {

using namespace std::chrono_literals;
using kit::ScopedEnv;
using kit::ScratchDir;
using testing::PtyPair;

struct ComCase {
    const char* ports;
    std::vector<std::string> com;  // COM1, COM2, ...
};

// Empty items before, between and after semicolons are dropped, so numbering counts only real
// paths: ";/dev/a;;/dev/b;" still makes /dev/a the first entry.
TEST(SerialCandidates, ComNumbersFollowTheConfiguredList) {
    const ComCase cases[] = {
        {"/dev/a;/dev/b", {"/dev/a", "/dev/b"}},
        {";/dev/a;;/dev/b;", {"/dev/a", "/dev/b"}},
        {"", {}},
    };
    for (const ComCase& c : cases) {
        ScopedEnv env("QX_SERIAL_PORTS", c.ports);
        EXPECT_EQ(SerialCandidates(), c.com) << c.ports;
    }
}

TEST(SerialCandidates, WithoutTheListOnlyAcmThenUsbDevicesAreOffered) {
    // With the variable removed, the list comes from the devices present. On a machine with none,
    // the loop checks nothing.
    ScopedEnv env("QX_SERIAL_PORTS", std::nullopt);
    bool seenUsb = false;
    for (const std::string& path : SerialCandidates()) {
        bool acm = path.rfind("/dev/ttyACM", 0) == 0;
        bool usb = path.rfind("/dev/ttyUSB", 0) == 0;
        EXPECT_TRUE(acm || usb) << path;
        // Every ttyACM path must come before every ttyUSB path. seenUsb turns true at the first
        // USB path and stays true.
        EXPECT_FALSE(acm && seenUsb) << path << " listed after a ttyUSB";
        seenUsb = seenUsb || usb;
    }
}

class SerialOnPty : public ::testing::Test {
  protected:
    void SetUp() override {
        // An empty slave path means openpty failed in PtyPair's constructor.
        ASSERT_FALSE(pty.slavePath().empty());
        std::string error;
        // On failure, error receives the reason and is printed with the assertion.
        port = SerialPort::Open(pty.slavePath(), &error);
        ASSERT_TRUE(port) << error;
        ASSERT_TRUE(port->Configure({9600, 8, false, 1}));
    }

    // Reads from the port until `count` bytes have come (the port never waits).
    std::string ReadPort(std::size_t count) {
        std::string out;
        auto deadline = std::chrono::steady_clock::now() + 5s;
        while (out.size() < count && std::chrono::steady_clock::now() < deadline) {
            char buffer[1024];
            ssize_t n = port->Read(buffer, sizeof buffer);
            if (n < 0) {
                break;
            }
            out.append(buffer, static_cast<std::size_t>(n));
            // A zero-byte read means nothing has arrived yet, and the 1 ms sleep keeps the loop
            // from spinning. A negative read ends the loop at once.
            if (n == 0) {
                std::this_thread::sleep_for(1ms);
            }
        }
        return out;
    }

    // pty is declared before port, so port is destroyed first and the slave is closed before the
    // master.
    PtyPair pty;
    std::unique_ptr<SerialPort> port;
};

TEST_F(SerialOnPty, BytesTravelBothWaysAndAnEmptyReadReturnsAtOnce) {
    SerialSettings settings;
    // These are the values SetUp configured, read back from the terminal.
    ASSERT_TRUE(port->GetSettings(&settings));
    EXPECT_EQ(settings.baud, 9600);
    EXPECT_EQ(settings.dataBits, 8);
    EXPECT_FALSE(settings.parity);
    EXPECT_EQ(settings.stopBits, 1);

    char buffer[16];
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port->Read(buffer, sizeof buffer), 0);
    // A read that waited for bytes would never return: none come.
    EXPECT_LT(std::chrono::steady_clock::now() - start, kit::Patient(1s));

    // "v:\n" is three bytes, so pty.Read(3) returns as soon as all of them have arrived.
    ASSERT_TRUE(port->Write("v:\n"));
    EXPECT_EQ(pty.Read(3), "v:\n");

    // Raw: CR, LF and control bytes arrive unchanged in both directions.
    std::string reply("QME-ZT 1.0\r\n\x03\x7f", 14);
    // The same bytes go from the device to the port and then back from the port to the device, so
    // both directions are checked with identical data.
    ASSERT_TRUE(pty.Write(reply));
    EXPECT_EQ(ReadPort(reply.size()), reply);
    ASSERT_TRUE(port->Write(reply));
    EXPECT_EQ(pty.Read(reply.size()), reply);
}

TEST_F(SerialOnPty, LineSettingsAreAppliedOrRefused) {
    // A pseudo-terminal keeps 8 data bits without parity whatever it is
    // told, so only the speed and the stop bits can be seen to change.
    ASSERT_TRUE(port->Configure({115200, 8, false, 2}));
    SerialSettings settings;
    ASSERT_TRUE(port->GetSettings(&settings));
    EXPECT_EQ(settings.baud, 115200);
    EXPECT_EQ(settings.stopBits, 2);

    // 12345 is not an accepted speed, and 9 data bits and 3 stop bits lie outside what termios
    // offers (5 to 8 and 1 to 2). Each Configure must return false.
    EXPECT_FALSE(port->Configure({12345, 8, false, 1}));
    EXPECT_FALSE(port->Configure({9600, 9, false, 1}));
    EXPECT_FALSE(port->Configure({9600, 8, false, 3}));
}

TEST_F(SerialOnPty, APortInUseIsRefusedUntilItIsClosed) {
    std::string error;
    // While the fixture's port is open, a second Open of the same path fails with "in use" in its
    // message.
    EXPECT_FALSE(SerialPort::Open(pty.slavePath(), &error));
    EXPECT_NE(error.find("in use"), std::string::npos) << error;

    port->Close();
    EXPECT_FALSE(port->isOpen());
    char buffer[4];
    // A closed port reads -1 and refuses writes, and its path becomes free to open again.
    EXPECT_EQ(port->Read(buffer, sizeof buffer), -1);
    EXPECT_FALSE(port->Write("x"));
    EXPECT_TRUE(SerialPort::Open(pty.slavePath(), &error)) << error;
}

TEST_F(SerialOnPty, ADeviceThatWentAwayKeepsFailing) {
    // Closing the master stands for the device going away. Every later read must give -1, unlike
    // the 0 of an empty read.
    pty.CloseMaster();
    char buffer[16];
    EXPECT_EQ(port->Read(buffer, sizeof buffer), -1);
    EXPECT_EQ(port->Read(buffer, sizeof buffer), -1);
    EXPECT_FALSE(port->Write("v.\n"));
}

TEST_F(SerialOnPty, ALargeWriteArrivesWhole) {
    // 256 KiB must arrive in order. Since 7 is odd, i * 7 modulo 256 runs through all 256 byte
    // values, NUL included.
    std::string data(256 * 1024, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<char>(i * 7);
    }
    std::string received;
    // The device drains the pty in its own thread while Write runs. Without a reader, the buffer
    // would fill as in the next test.
    std::thread device([&] { received = pty.Read(data.size(), 20s); });
    EXPECT_TRUE(port->Write(data));
    device.join();
    EXPECT_EQ(received, data);
}

TEST_F(SerialOnPty, AWriteToADeviceThatTakesNothingGivesUp) {
    // 4 MiB with nobody reading on the master. Write must fail within 10 s instead of waiting
    // forever.
    std::string data(4 * 1024 * 1024, 'x');
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(port->Write(data));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST_F(SerialOnPty, WritesFromSeveralThreadsDoNotMix) {
    // 3 threads × 8 lines × 6000 bytes make 144000 bytes. Each thread writes lines of one letter
    // ('a', 'b' or 'c').
    constexpr std::size_t kLine = 6000;
    constexpr int kLinesEach = 8;
    constexpr int kThreads = 3;
    std::string received;
    std::thread device([&] { received = pty.Read(kLine * kLinesEach * kThreads, 20s); });
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop variable changes. Everything else is captured by
        // reference.
        writers.emplace_back([&, t] {
            std::string line(kLine, static_cast<char>('a' + t));
            for (int i = 0; i < kLinesEach; ++i) {
                EXPECT_TRUE(port->Write(line));
            }
        });
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    device.join();
    ASSERT_EQ(received.size(), kLine * kLinesEach * kThreads);
    // Each 6000-byte slice must hold a single letter. That is true only if every Write landed
    // whole and contiguous.
    for (std::size_t at = 0; at < received.size(); at += kLine) {
        auto line = received.begin() + static_cast<std::ptrdiff_t>(at);
        EXPECT_EQ(std::count(line, line + kLine, received[at]), static_cast<std::ptrdiff_t>(kLine))
            << "line at " << at << " is mixed";
    }
}

TEST_F(SerialOnPty, CloseWhileAnotherThreadReadsEndsItsReads) {
    // The reader gives up by itself after its own bound, so that a Close
    // that does not end its reads fails the test instead of hanging it.
    const auto readerBound = std::chrono::steady_clock::now() + 10s;
    // started turns true after the first read that did not fail, so Close comes only once the
    // reader is inside its loop. The promise carries the reader's last Read result back.
    std::atomic<bool> started{false};
    std::promise<ssize_t> lastRead;
    std::future<ssize_t> ended = lastRead.get_future();
    std::thread reader([&] {
        char buffer[64];
        ssize_t n = 0;
        // The loop ends either on a negative read or at readerBound. The value handed back tells
        // which of the two ended it.
        while ((n = port->Read(buffer, sizeof buffer)) >= 0 &&
               std::chrono::steady_clock::now() < readerBound) {
            started = true;
            std::this_thread::sleep_for(1ms);
        }
        lastRead.set_value(n);
    });
    const auto startBound = std::chrono::steady_clock::now() + 5s;
    while (!started && std::chrono::steady_clock::now() < startBound) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(started) << "the reader never read";
    port->Close();
    // If Close does not end the reads, the future is set only at readerBound, so this wait can
    // time out.
    EXPECT_EQ(ended.wait_for(5s), std::future_status::ready) << "reads went on after Close";
    reader.join();
    EXPECT_EQ(ended.get(), -1) << "the reads ended by the reader's own bound, not by Close";
}

// A plain file opens as a port but has no terminal attributes, so reading and setting line
// settings both fail.
TEST(SerialPort, ANonTerminalOpensButHasNoLineSettings) {
    ScratchDir dir;
    std::string file = dir / "plain";
    std::ofstream(file) << "text";
    std::unique_ptr<SerialPort> port = SerialPort::Open(file);
    ASSERT_TRUE(port);
    SerialSettings settings;
    EXPECT_FALSE(port->GetSettings(&settings));
    EXPECT_FALSE(port->Configure({9600, 8, false, 1}));
}

TEST(SerialPort, AMissingDeviceFailsWithItsName) {
    std::string error;
    // The error text must name the path that could not be opened.
    EXPECT_FALSE(SerialPort::Open("/dev/qx-no-such-port", &error));
    EXPECT_NE(error.find("/dev/qx-no-such-port"), std::string::npos) << error;
}

}  // namespace
}  // namespace qx::platform
