/*
 * Exercises the FTDI driver layer in front of serial ttys: how it lists devices, first those named
 * in QX_FTDI_DEVICES and then USB ttys found under sysfs, and how an opened handle reads, writes,
 * signals and fails. The FtdiOnPty fixture opens a pseudo-terminal pair, names its slave end in
 * the device list and opens it by serial; each test then plays the device on the master end.
 */
#include "platform/ftdi.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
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

TEST(FtdiList, ConfiguredDevicesComeFirstAndMalformedEntriesAreSkipped) {
    // Entries are split on ';' and fields on '|'. The empty entry, the one without '|', the
    // four-field one and the one with an empty path are dropped; Blank, with an empty serial, is
    // kept, so the list starts USB-CAN, Other, Blank.
    ScopedEnv env("QX_FTDI_DEVICES",
                  "USB-CAN|SIM00001|/dev/pts/70;;no "
                  "separators;a|b|c|d;Other|X2|/dev/pts/71;Blank||/dev/pts/72;"
                  "NoPath|X3|");
    std::vector<FtdiDeviceInfo> devices = ListFtdiDevices();
    ASSERT_GE(devices.size(), 3u);
    EXPECT_EQ(devices[0].description, "USB-CAN");
    EXPECT_EQ(devices[0].serial, "SIM00001");
    EXPECT_EQ(devices[0].path, "/dev/pts/70");
    EXPECT_EQ(devices[1].description, "Other");
    EXPECT_EQ(devices[1].path, "/dev/pts/71");
    EXPECT_EQ(devices[2].serial, "");

    // The driver's index calls view the same list: the count, the descriptions and the serial at
    // an index all match ListFtdiDevices, and an index equal to the count is past the end.
    FtdiDriver& driver = SystemFtdiDriver();
    std::uint32_t count = 0;
    ASSERT_EQ(driver.ListNumber(&count), FT_OK);
    EXPECT_EQ(count, devices.size());
    std::vector<std::string> descriptions;
    ASSERT_EQ(driver.ListDescriptions(&descriptions), FT_OK);
    ASSERT_EQ(descriptions.size(), devices.size());
    EXPECT_EQ(descriptions[1], "Other");
    std::string serial;
    ASSERT_EQ(driver.SerialByIndex(1, &serial), FT_OK);
    EXPECT_EQ(serial, "X2");
    EXPECT_EQ(driver.SerialByIndex(count, &serial), FT_DEVICE_NOT_FOUND);
}

// A small copy of sysfs: ttyUSB10 and ttyUSB2 on FTDI chips, ttyUSB1 on
// another maker's chip, ttyS0 with no USB device, tty0 with no device.
TEST(FtdiList, SysfsTtysOfFtdiChipsAreFoundWithTheirUsbStrings) {
    ScratchDir root;
    namespace fs = std::filesystem;
    // Makes a USB device folder holding idVendor, product and serial, with an interface below it,
    // and returns the interface's ttyUSB folder; the tty's device link points there, so the
    // strings sit above the link's target, not in it.
    auto usbDevice = [&](const std::string& name, const std::string& vendor,
                         const std::string& product, const std::string& serial) {
        fs::path device = fs::path(root.path()) / "devices/usb1" / name;
        fs::create_directories(device / (name + ":1.0") / "ttyUSB");
        std::ofstream(device / "idVendor") << vendor << "\n";
        std::ofstream(device / "product") << product << "\n";
        std::ofstream(device / "serial") << serial << "\n";
        return device / (name + ":1.0") / "ttyUSB";
    };
    auto tty = [&](const std::string& name, const fs::path& device) {
        fs::path entry = fs::path(root.path()) / "class/tty" / name;
        fs::create_directories(entry);
        if (!device.empty()) {
            fs::create_directory_symlink(device, entry / "device");
        }
    };
    tty("ttyUSB10", usbDevice("1-1", "0403", "USB-CAN", "FT10AAAA"));
    tty("ttyUSB2", usbDevice("1-2", "0403", "USB-CAN B", "FT02BBBB"));
    tty("ttyUSB1", usbDevice("1-3", "10c4", "CP2102", "CP000001"));
    fs::create_directories(fs::path(root.path()) / "devices/platform/serial8250");
    tty("ttyS0", fs::path(root.path()) / "devices/platform/serial8250");
    tty("tty0", {});

    // Only the two 0403 devices come back, ttyUSB2 before ttyUSB10: numeric order, where plain
    // string order would put ttyUSB10 first. ttyUSB1 is dropped for its vendor, ttyS0 for a device
    // with no USB strings, tty0 for having no device.
    std::vector<FtdiDeviceInfo> devices = ListSysfsFtdiDevices(root / "class/tty", "/dev");
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].description, "USB-CAN B");
    EXPECT_EQ(devices[0].serial, "FT02BBBB");
    EXPECT_EQ(devices[0].path, "/dev/ttyUSB2");
    EXPECT_EQ(devices[1].description, "USB-CAN");
    EXPECT_EQ(devices[1].serial, "FT10AAAA");
    EXPECT_EQ(devices[1].path, "/dev/ttyUSB10");

    EXPECT_TRUE(ListSysfsFtdiDevices(root / "missing").empty());
}

class FtdiOnPty : public ::testing::Test {
  protected:
    // The environment is set only once the pty exists, since the slave path is known only then.
    // The Broken entry is listed but its tty is missing, which lets an open of its serial be told
    // apart from an unknown serial.
    void SetUp() override {
        ASSERT_FALSE(pty.slavePath().empty());
        env.emplace("QX_FTDI_DEVICES",
                    "Broken|FTMISSING|/dev/qx-no-such-tty;USB-CAN|SIM00001|" + pty.slavePath());
        ASSERT_EQ(driver.OpenBySerial("SIM00001", &handle), FT_OK);
        ASSERT_NE(handle, nullptr);
    }
    // Tests that close the handle themselves set it to null, so it is not closed a second time
    // here.
    void TearDown() override {
        if (handle) {
            EXPECT_EQ(driver.Close(handle), FT_OK);
        }
    }

    // Bytes waiting, after waiting for at least `count` to arrive.
    std::uint32_t WaitForBytes(std::uint32_t count) {
        // Polls GetStatus every millisecond for up to five seconds and returns the last count
        // seen, which stays below count after the deadline; a failing status ends the loop early.
        std::uint32_t rx = 0;
        auto deadline = std::chrono::steady_clock::now() + 5s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (driver.GetStatus(handle, &rx, nullptr, nullptr) != FT_OK || rx >= count) {
                break;
            }
            std::this_thread::sleep_for(1ms);
        }
        return rx;
    }

    // Declared first, the pty is destroyed last, after TearDown has closed the handle.
    PtyPair pty;
    std::optional<ScopedEnv> env;
    FtdiDriver& driver = SystemFtdiDriver();
    AutoResetEvent event;  // outlives the handle, as the driver needs
    FtHandle handle = nullptr;
};

TEST_F(FtdiOnPty, OpenFindsTheDeviceBySerialAndOnlyOnce) {
    FtHandle other = nullptr;
    // While the handle is open, a second open of the same serial is refused and leaves the out
    // handle null.
    EXPECT_EQ(driver.OpenBySerial("SIM00001", &other), FT_DEVICE_NOT_OPENED);
    EXPECT_EQ(other, nullptr);
    // FTMISSING is listed, so failing to open its missing tty reads as not opened; NOSUCH is in no
    // list, so it reads as not found.
    EXPECT_EQ(driver.OpenBySerial("FTMISSING", &other), FT_DEVICE_NOT_OPENED);
    EXPECT_EQ(driver.OpenBySerial("NOSUCH", &other), FT_DEVICE_NOT_FOUND);

    EXPECT_EQ(driver.ResetDevice(handle), FT_OK);
    EXPECT_EQ(driver.Purge(handle, FT_PURGE_RX | FT_PURGE_TX), FT_OK);
    EXPECT_EQ(driver.SetTimeouts(handle, 378, 128), FT_OK);
    EXPECT_EQ(driver.SetUSBParameters(handle, 2048, 2048), FT_OK);
}

TEST_F(FtdiOnPty, ArrivingBytesSetTheEventAndAreCountedAndRead) {
    ASSERT_EQ(driver.SetEventNotification(handle, FT_EVENT_RXCHAR | FT_EVENT_MODEM_STATUS, &event),
              FT_OK);
    std::uint32_t rx = 99;
    ASSERT_EQ(driver.GetStatus(handle, &rx, nullptr, nullptr), FT_OK);
    EXPECT_EQ(rx, 0u);

    // Eight bytes with an explicit length, since the frame holds zero bytes.
    const std::string frame("\x10\x02\x00\x00\xCC\xCC\x10\x03", 8);
    ASSERT_TRUE(pty.Write(frame));
    ASSERT_TRUE(event.Wait(5s));
    // The event may be set by the first byte to arrive, so the full count is waited for apart.
    EXPECT_EQ(WaitForBytes(8), 8u);

    char buffer[64] = {};
    std::uint32_t read = 0;
    ASSERT_EQ(driver.Read(handle, buffer, 8, &read), FT_OK);
    EXPECT_EQ(std::string(buffer, read), frame);
    ASSERT_EQ(driver.GetStatus(handle, &rx, nullptr, nullptr), FT_OK);
    EXPECT_EQ(rx, 0u);

    // The next bytes signal again.
    ASSERT_TRUE(pty.Write("ab"));
    // This second wait passes only if the new bytes set the event again after the first wait took
    // it.
    ASSERT_TRUE(event.Wait(5s));

    const std::string command("\x10\x02\x00\x80\x80\x10\x03", 7);
    std::uint32_t written = 0;
    ASSERT_EQ(
        driver.Write(handle, command.data(), static_cast<std::uint32_t>(command.size()), &written),
        FT_OK);
    EXPECT_EQ(written, command.size());
    EXPECT_EQ(pty.Read(command.size()), command);
}

TEST_F(FtdiOnPty, TheNotificationWakesNoThreadOfItsOwn) {
    auto threads = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                             std::filesystem::directory_iterator());
    };
    const auto before = threads();
    ASSERT_EQ(driver.SetEventNotification(handle, FT_EVENT_RXCHAR, &event), FT_OK);
    EXPECT_EQ(threads(), before);
    ASSERT_TRUE(pty.Write("ab"));
    EXPECT_TRUE(event.Wait(kit::Patient(5s)));
    // Stopped, the device's bytes no longer set it.
    ASSERT_EQ(driver.SetEventNotification(handle, 0, nullptr), FT_OK);
    // The "ab" bytes are still unread, yet with notification off nothing sets the event again.
    EXPECT_FALSE(event.Wait(20ms));
}

TEST_F(FtdiOnPty, BytesLeftUnreadDoNotKeepTheNotifierBusy) {
    ASSERT_EQ(driver.SetEventNotification(handle, FT_EVENT_RXCHAR, &event), FT_OK);
    ASSERT_TRUE(pty.Write("unread"));
    ASSERT_TRUE(event.Wait(5s));
    auto cpu = [] {
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        return std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    };
    auto before = cpu();
    std::this_thread::sleep_for(500ms);
    // A notifier that kept waking on the unread bytes would burn close to the full 500 ms of CPU;
    // under 150 ms leaves room for the process's other threads.
    EXPECT_LT(cpu() - before, 150ms);
    // Still signalled for the bytes that wait.
    EXPECT_TRUE(event.Wait(1s));
}

TEST_F(FtdiOnPty, ReadWaitsAtMostTheReadTimeOut) {
    ASSERT_EQ(driver.SetTimeouts(handle, 300, 128), FT_OK);
    char buffer[16];
    std::uint32_t read = 99;

    // Fewer bytes than asked for: what came, after the time-out.
    ASSERT_TRUE(pty.Write("abcd"));
    WaitForBytes(4);
    // Four bytes wait but ten are asked for, so the read returns what came once the 300 ms
    // time-out runs out: at least 250 ms, well under 3 s.
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(driver.Read(handle, buffer, 10, &read), FT_OK);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(std::string(buffer, read), "abcd");
    EXPECT_GE(took, 250ms);
    EXPECT_LT(took, 3s);

    // Bytes that come while it waits are taken; all there: it returns.
    std::thread device([&] {
        std::this_thread::sleep_for(50ms);
        pty.Write("efgh");
    });
    // The device writes 50 ms into this read, while no byte is waiting yet, so the read has to
    // take bytes that arrive during its wait.
    start = std::chrono::steady_clock::now();
    ASSERT_EQ(driver.Read(handle, buffer, 4, &read), FT_OK);
    EXPECT_EQ(std::string(buffer, read), "efgh");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    device.join();

    // A read time-out of 0 returns at once.
    ASSERT_EQ(driver.SetTimeouts(handle, 0, 0), FT_OK);
    start = std::chrono::steady_clock::now();
    ASSERT_EQ(driver.Read(handle, buffer, 4, &read), FT_OK);
    EXPECT_EQ(read, 0u);
    // A read that waited would wait for ever: no byte comes.
    EXPECT_LT(std::chrono::steady_clock::now() - start, kit::Patient(1s));
}

TEST_F(FtdiOnPty, ADeviceThatGoesAwayWakesTheReaderAndReportsAnError) {
    ASSERT_EQ(driver.SetEventNotification(handle, FT_EVENT_RXCHAR, &event), FT_OK);
    // Closing the master end hangs up the slave, as an unplugged device would.
    pty.CloseMaster();
    ASSERT_TRUE(event.Wait(5s));
    std::uint32_t rx = 0;
    // After the hang-up, status, read and write all report FT_IO_ERROR rather than waiting or
    // showing zero bytes.
    EXPECT_EQ(driver.GetStatus(handle, &rx, nullptr, nullptr), FT_IO_ERROR);
    char buffer[8];
    std::uint32_t read = 0;
    EXPECT_EQ(driver.Read(handle, buffer, sizeof buffer, &read), FT_IO_ERROR);
    std::uint32_t written = 0;
    EXPECT_EQ(driver.Write(handle, "x", 1, &written), FT_IO_ERROR);

    // Close still succeeds on a failed device; a second close, and any later call, see an invalid
    // handle.
    EXPECT_EQ(driver.Close(handle), FT_OK);
    EXPECT_EQ(driver.Close(handle), FT_INVALID_HANDLE);
    EXPECT_EQ(driver.GetStatus(handle, &rx, nullptr, nullptr), FT_INVALID_HANDLE);
    handle = nullptr;
}

TEST_F(FtdiOnPty, CloseWakesAReadWaitingOnAnotherThread) {
    // A 20 s read time-out, so only Close can end the read within the 2 s bound.
    ASSERT_EQ(driver.SetTimeouts(handle, 20000, 128), FT_OK);
    std::atomic<bool> done{false};
    std::thread reader([&] {
        char buffer[8];
        std::uint32_t read = 0;
        driver.Read(handle, buffer, sizeof buffer, &read);
        done = true;
    });
    std::this_thread::sleep_for(50ms);
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(driver.Close(handle), FT_OK);
    reader.join();
    EXPECT_TRUE(done);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    // Cleared so TearDown closes the handle reopened below, not the closed one; the reopen works
    // only because Close gave up the device.
    handle = nullptr;
    // The device is free again.
    ASSERT_EQ(driver.OpenBySerial("SIM00001", &handle), FT_OK);
}

// The reader loop of the USB-CAN link (status, wait, read) runs against a
// device that echoes, while two other threads write: every byte comes back.
TEST_F(FtdiOnPty, AReaderAndSeveralWritersShareOneHandle) {
    // Two writers of 200 blocks of 16 bytes make 6400 bytes that must come back.
    constexpr int kWrites = 200;
    constexpr int kWriters = 2;
    const std::string block = "0123456789abcdef";
    const std::size_t total = block.size() * kWrites * kWriters;
    ASSERT_EQ(driver.SetTimeouts(handle, 378, 1000), FT_OK);

    std::atomic<bool> stopEcho{false};
    // Plays a device that sends back whatever it receives, polling the master every 10 ms until
    // stopped.
    std::thread echo([&] {
        while (!stopEcho) {
            pollfd p{pty.master(), POLLIN, 0};
            if (::poll(&p, 1, 10) > 0) {
                char buffer[512];
                ssize_t n = ::read(pty.master(), buffer, sizeof buffer);
                if (n > 0) {
                    ASSERT_EQ(::write(pty.master(), buffer, static_cast<std::size_t>(n)), n);
                }
            }
        }
    });

    ASSERT_EQ(driver.SetEventNotification(handle, FT_EVENT_RXCHAR, &event), FT_OK);
    std::string received;
    std::thread reader([&] {
        auto deadline = std::chrono::steady_clock::now() + 20s;
        while (received.size() < total && std::chrono::steady_clock::now() < deadline) {
            std::uint32_t rx = 0;
            if (driver.GetStatus(handle, &rx, nullptr, nullptr) != FT_OK) {
                break;
            }
            // Nothing counted: wait for the event, for at most 100 ms, so a missed signal only
            // slows the loop.
            if (rx == 0) {
                event.Wait(100ms);
                continue;
            }
            char buffer[65536];
            std::uint32_t read = 0;
            if (driver.Read(handle, buffer, std::min<std::uint32_t>(rx, sizeof buffer), &read) ==
                FT_OK) {
                received.append(buffer, read);
            }
        }
    });
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&] {
            for (int i = 0; i < kWrites; ++i) {
                std::uint32_t written = 0;
                EXPECT_EQ(driver.Write(handle, block.data(),
                                       static_cast<std::uint32_t>(block.size()), &written),
                          FT_OK);
            }
        });
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    reader.join();
    stopEcho = true;
    echo.join();
    ASSERT_EQ(received.size(), total);
    // Both writers send the same block, so the order between them does not matter, but a block
    // split by another writer's bytes would break the 16-byte alignment checked here.
    for (std::size_t at = 0; at < total; at += block.size()) {
        ASSERT_EQ(received.compare(at, block.size(), block), 0) << "block at " << at;
    }
}

}  // namespace
}  // namespace qx::platform
