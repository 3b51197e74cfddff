// The adapter sides reached the way the hub reaches real adapters: through
// the platform layer's serial ports and FTDI driver, found by the
// environment settings qxsim prints.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/ftdi.h"
#include "platform/serial.h"
#include "sim/tests/sim_test.h"
#include "sim/usb_can.h"
#include "sim/zt.h"
#include "tests/kit/env.h"

namespace qx::sim {
namespace {

using namespace qx::platform;
using test::Bytes;

template <typename Adapter>
struct Behind : ::testing::Test {
    Segment segment;
    Adapter adapter;
    // Attaches the adapter, plugs it in to give it a device path and starts the runner, so the
    // adapter works in real time while the test reaches it through the platform layer; TearDown
    // stops the runner.
    void SetUp() override {
        segment.Attach(adapter);
        ASSERT_TRUE(adapter.Plug());
        segment.Start();
    }
    void TearDown() override { segment.Stop(); }
};

using ZtBehindSerialPort = Behind<ZtAdapter>;
using UsbCanBehindFtdi = Behind<UsbCanAdapter>;

// Reads up to 1000 times, 2 ms apart, until `text` has arrived, and stops early on a read error.
// It returns everything it gathered, so callers search the result themselves.
std::string ReadUntil(SerialPort& port, const std::string& text) {
    std::string in;
    for (int i = 0; i < 1000 && in.find(text) == std::string::npos; ++i) {
        char buffer[1024];
        const ssize_t n = port.Read(buffer, sizeof buffer);
        if (n < 0) {
            break;
        }
        in.append(buffer, static_cast<std::size_t>(n));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return in;
}

TEST_F(ZtBehindSerialPort, IdentifiesAsCom1AndGoesAwayWhenUnplugged) {
    // The variable narrows the serial candidates to the adapter's path alone, for this test's
    // scope.
    const kit::ScopedEnv ports("QX_SERIAL_PORTS", adapter.devicePath());
    ASSERT_EQ(SerialCandidates(), std::vector<std::string>{adapter.devicePath()});
    std::string error;
    auto port = SerialPort::Open(SerialCandidates().front(), &error);
    ASSERT_TRUE(port) << error;
    SerialSettings settings;
    ASSERT_TRUE(port->GetSettings(&settings));
    ASSERT_TRUE(port->Configure(SerialSettings{}));

    ASSERT_TRUE(port->Write("v:\n"));
    EXPECT_NE(ReadUntil(*port, "\r\n").find("QME ZT-SERIES SIM 1.0"), std::string::npos);
    ASSERT_TRUE(port->Write("b?\n"));
    EXPECT_NE(ReadUntil(*port, "b=64\r\n").find("b=64\r\n"), std::string::npos);

    // After Unplug a read returns a negative count, which WaitFor polls for.
    adapter.Unplug();
    char byte;
    EXPECT_TRUE(test::WaitFor([&] { return port->Read(&byte, 1) < 0; }))
        << "the port reports the loss";
}

TEST_F(UsbCanBehindFtdi, IsListedOpenedBySerialAndAnswers) {
    // The entry gives the description, serial and path the driver then lists, in the form the pty
    // test shows: "USB-CAN Adapter|SIM00001|path".
    const kit::ScopedEnv devices("QX_FTDI_DEVICES", adapter.FtdiEntry());
    FtdiDriver& driver = SystemFtdiDriver();
    std::vector<std::string> descriptions;
    ASSERT_EQ(driver.ListDescriptions(&descriptions), FT_OK);
    ASSERT_FALSE(descriptions.empty());
    EXPECT_EQ(descriptions[0], "USB-CAN Adapter");
    std::string serial;
    ASSERT_EQ(driver.SerialByIndex(0, &serial), FT_OK);
    EXPECT_EQ(serial, "SIM00001");

    FtHandle handle = nullptr;
    ASSERT_EQ(driver.OpenBySerial(serial, &handle), FT_OK);
    driver.SetTimeouts(handle, 378, 128);
    const std::string query = usbcan::Frame(Bytes({0x00, 0x80}));
    std::uint32_t written = 0;
    ASSERT_EQ(
        driver.Write(handle, query.data(), static_cast<std::uint32_t>(query.size()), &written),
        FT_OK);
    std::string in;
    // Reading repeats up to 100 times until the bytes hold a whole frame; each read appends only
    // the count it reports.
    for (int i = 0; i < 100 && test::Payloads(in).empty(); ++i) {
        char buffer[256];
        std::uint32_t read = 0;
        driver.Read(handle, buffer, sizeof buffer, &read);
        in.append(buffer, read);
    }
    EXPECT_EQ(test::Payloads(in), std::vector<std::string>{Bytes({0x00, 0x00, 0x55})});

    adapter.Unplug();
    // After Unplug, GetStatus turns to FT_IO_ERROR, and the handle is still closed afterwards.
    EXPECT_TRUE(test::WaitFor([&] {
        std::uint32_t rx = 0, tx = 0, events = 0;
        return driver.GetStatus(handle, &rx, &tx, &events) == FT_IO_ERROR;
    })) << "the driver reports the loss";
    driver.Close(handle);
}

}  // namespace
}  // namespace qx::sim
