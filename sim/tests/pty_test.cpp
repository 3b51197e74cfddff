// The adapter sides as the hub meets them: on a pseudo-terminal, with the
// segment's runner going.
#include <gtest/gtest.h>

#include <cerrno>

#include "sim/tests/sim_test.h"
#include "sim/usb_can.h"
#include "sim/zt.h"

namespace qx::sim {
namespace {

using test::Bytes;
using test::HostPort;
using test::Payloads;
using test::Recorder;

// Whether the tap recorded a frame with this id; the round trips use it to see a host's frame
// reach the bus.
bool Heard(const Recorder& tap, std::uint32_t id) {
    for (const CanFrame& frame : tap.frames()) {
        if (frame.id == id) {
            return true;
        }
    }
    return false;
}

template <typename Adapter>
struct OnPty : ::testing::Test {
    Segment segment;
    Recorder tap;
    Adapter adapter;
    // The tap and the adapter are attached before Plug makes the pseudo-terminal, and the runner
    // is started so the adapter serves the host without hand ticks; TearDown stops it.
    void SetUp() override {
        segment.Attach(tap);
        segment.Attach(adapter);
        std::string error;
        ASSERT_TRUE(adapter.Plug(&error)) << error;
        segment.Start();
    }
    void TearDown() override { segment.Stop(); }
};

using UsbCanOnPty = OnPty<UsbCanAdapter>;
using ZtOnPty = OnPty<ZtAdapter>;

TEST_F(UsbCanOnPty, RoundTrip) {
    EXPECT_TRUE(adapter.devicePath().starts_with("/dev/pts/"));
    EXPECT_EQ(adapter.FtdiEntry(), "USB-CAN Adapter|SIM00001|" + adapter.devicePath());
    HostPort host(adapter.devicePath());
    ASSERT_TRUE(host.ok());
    // Reads until what ReadUntil returns holds at least `count` whole frames, and gives back their
    // payloads.
    const auto answers = [&](std::size_t count) {
        return Payloads(
            host.ReadUntil([&](const std::string& in) { return Payloads(in).size() >= count; }));
    };

    host.Write(usbcan::Frame(Bytes({0x00, 0x80})));
    EXPECT_EQ(answers(1), std::vector<std::string>{Bytes({0x00, 0x00, 0x55})});
    host.Write(usbcan::Frame(Bytes({0x00, 0xD2})) + usbcan::Frame(Bytes({0x00, 0x80})) +
               usbcan::Frame(Bytes({0x00, 0xB2})));
    EXPECT_EQ(answers(3),
              (std::vector<std::string>{Bytes({0x00, 0x00, 0x55}), Bytes({0x00, 0x00, 0xCC}),
                                        Bytes({0x00, 0x32})}));
    // The three queries written at once bring three payloads and leave the adapter's bit rate at
    // 2.
    EXPECT_EQ(adapter.bitRate(), 2);

    // The host transmits: the frame reaches the bus, and does not come back.
    host.Write(usbcan::Frame(Bytes({0xA0, 0x18, 0xEA, 0x42, 0xF9, 0, 0, 0, 3, 0xEB, 0xFE, 0x00})));
    EXPECT_TRUE(test::WaitFor([&] { return Heard(tap, 0x18EA42F9); }));

    // A frame on the bus reaches the host as a frame record.
    tap.Transmit(CanFrame::Make(0x18FEF2F3, {0xAA, 0xBB}));
    // The fourth payload is the bus frame's record: 13 bytes, starting with 80 and the id 18FEF2F3
    // low byte first, and ending with length 02 and the data AA BB.
    const auto all = answers(4);
    ASSERT_EQ(all.size(), 4u) << "only the record: no echo of the host's own frame";
    const std::string& record = all[3];
    ASSERT_EQ(record.size(), 13u);
    EXPECT_EQ(test::Hex(record.substr(0, 5)), "80 F3 F2 FE 18");
    EXPECT_EQ(test::Hex(record.substr(9)), "00 02 AA BB");
}

TEST_F(ZtOnPty, RoundTrip) {
    HostPort host(adapter.devicePath());
    ASSERT_TRUE(host.ok());
    const auto until = [&](const std::string& text) {
        return host.ReadUntil(
            [&](const std::string& in) { return in.find(text) != std::string::npos; });
    };
    host.Write("v:\n");
    EXPECT_NE(until("QME ZT-SERIES SIM 1.0\r\n").find("QME"), std::string::npos);
    // Each command ends with \n and each answer with \r\n; three commands in one write are
    // answered b=64, i=ZT000042 and c=500K, in that order.
    host.Write("b?\ni?\nc=500K\n");
    EXPECT_NE(until("c=500K\r\n").find("b=64\r\ni=ZT000042\r\nc=500K\r\n"), std::string::npos);

    // T, the id in hex, then the data: this frame reaches the bus as 18EA42F9. A bus frame comes
    // back as R, id and data, followed by a comma.
    host.Write("T18EA42F9EBFE00\n");
    EXPECT_TRUE(test::WaitFor([&] { return Heard(tap, 0x18EA42F9); }));

    tap.Transmit(CanFrame::Make(0x18FEF2F3, {0xAA, 0xBB}));
    EXPECT_NE(until("R18FEF2F3AABB,").find("R18FEF2F3AABB,"), std::string::npos);
    EXPECT_EQ(host.ReadFor(std::chrono::milliseconds(50)).find("R18EA42F9"), std::string::npos)
        << "no echo of the host's own frame";
}

TEST_F(ZtOnPty, ChatterNeverIdentifies) {
    // With the chatter fault, the adapter sends more than 1000 bytes in 200 ms, and none of them
    // is its identification.
    adapter.SetFaults(ZtDevice::kChatter);
    HostPort host(adapter.devicePath());
    host.Write("v:\n");
    const std::string heard = host.ReadFor(std::chrono::milliseconds(200));
    EXPECT_GT(heard.size(), 1000u);
    EXPECT_EQ(heard.find("QME"), std::string::npos);
}

TEST_F(ZtOnPty, NothingStalesWhileNobodyListens) {
    {
        // The first host reads the identification and closes. The frame 01 sent while nobody has
        // the port open must not wait for the next host, which hears nothing for 100 ms and then
        // only the frame 02.
        HostPort host(adapter.devicePath());
        host.Write("v:\n");
        host.ReadUntil([](const std::string& in) { return in.find("QME") != std::string::npos; });
    }  // closed without releasing the adapter
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    tap.Transmit(CanFrame::Make(0x18FEF2F3, {0x01}));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    HostPort again(adapter.devicePath());
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.ReadFor(std::chrono::milliseconds(100)), "");
    tap.Transmit(CanFrame::Make(0x18FEF2F3, {0x02}));
    EXPECT_NE(
        again.ReadUntil([](const std::string& in) { return !in.empty(); }).find("R18FEF2F302,"),
        std::string::npos);
}

// Unplugging closes the master: the host's reads end and its polls report
// the hang-up, and a new plug-in is a new device.
template <typename Adapter>
void UnplugAndPlugBackIn(Adapter& adapter, const std::string& hello, const std::string& answer) {
    // The path is kept first, because devicePath is empty once the adapter is unplugged.
    const std::string path = adapter.devicePath();
    HostPort host(path);
    ASSERT_TRUE(host.ok());
    adapter.Unplug();
    EXPECT_FALSE(adapter.plugged());
    EXPECT_EQ(adapter.devicePath(), "");

    // Within 1 s the poll must report the host's descriptor with POLLHUP, and a read then gives
    // end of file or EIO; either one shows the other end is gone.
    pollfd p{host.fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 1000), 1);
    EXPECT_TRUE(p.revents & POLLHUP);
    char byte;
    const ssize_t n = ::read(host.fd(), &byte, 1);
    EXPECT_TRUE(n == 0 || (n < 0 && errno == EIO)) << n << " " << errno;
    host.Close();

    // Plugged in again, the adapter is reached through the devicePath it now reports, and must
    // answer `hello` with `answer`.
    ASSERT_TRUE(adapter.Plug());
    HostPort again(adapter.devicePath());
    ASSERT_TRUE(again.ok());
    again.Write(hello);
    EXPECT_NE(
        again.ReadUntil([&](const std::string& in) { return in.find(answer) != std::string::npos; })
            .find(answer),
        std::string::npos);
}

TEST_F(UsbCanOnPty, Unplug) {
    UnplugAndPlugBackIn(adapter, usbcan::Frame(Bytes({0x00, 0x80})),
                        usbcan::Frame(Bytes({0x00, 0x00, 0x55})));
}

TEST_F(ZtOnPty, Unplug) {
    UnplugAndPlugBackIn(adapter, "i?\n", "i=ZT000042\r\n");
}

}  // namespace
}  // namespace qx::sim
