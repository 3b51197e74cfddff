// The real device list on a bus service fed through frame intake, on a
// fake clock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "hub/bus/device_list.h"
#include "hub/bus/tests/bus_fixture.h"
#include "platform/clock.h"

namespace qx::hub {

class DeviceListTest : public HubTest {
  protected:
    // The real DeviceList runs on the base fixture's manager and console with a fake clock. Ageing
    // therefore moves only when a test calls AdvanceSeconds.
    DeviceListTest() { list = std::make_unique<DeviceList>(*manager, console, clock); }
    ~DeviceListTest() override { list.reset(); }

    // A product identification: one frame up to 8 bytes, a broadcast
    // transfer beyond.
    void ProductId(std::uint8_t source, const std::string& text);
    // Status goes in byte 0 and the default address in byte 1 of a DGN 0x1FECA frame, and the
    // other six bytes are 0xFF.
    void DmRv(std::uint8_t source, std::uint8_t status, std::uint8_t defaultAddress) {
        Frame(0x1FECA, source, {status, defaultAddress, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    }
    // Same layout as DmRv, but sent on DGN 0xFECA.
    void Dm1(std::uint8_t source, std::uint8_t status, std::uint8_t defaultAddress) {
        Frame(0xFECA, source, {status, defaultAddress, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    }

    qx::platform::FakeClock clock;
    std::unique_ptr<DeviceList> list;
};

inline void DeviceListTest::ProductId(std::uint8_t source, const std::string& text) {
    const Bytes bytes(text.begin(), text.end());
    if (bytes.size() <= 8) {
        Frame(0xFEEB, source, bytes);
        return;
    }
    // The packet count is the size divided by 7, rounded up. For a 20-byte text, (20 + 6) / 7 = 3
    // packets, whose data frames carry 7, 7 and 6 bytes.
    const auto packets = static_cast<std::uint8_t>((bytes.size() + 6) / 7);
    // The announce frame gives the total size as two bytes (low byte first), the packet count, and
    // then the DGN 0xFEEB as bytes EB FE 00.
    Frame(0xECFF, source,
          {0x20, static_cast<std::uint8_t>(bytes.size()),
           static_cast<std::uint8_t>(bytes.size() >> 8), packets, 0xFF, 0xEB, 0xFE, 0x00});
    for (std::uint8_t k = 0; k < packets; ++k) {
        // Each data frame is filled with 0xFF first, so the unused tail of the last packet keeps
        // that value. In the 20-byte example, packet 3 ends with one 0xFF.
        Bytes dt(8, 0xFF);
        // Sequence numbers start at 1, not 0.
        dt[0] = static_cast<std::uint8_t>(k + 1);
        for (std::size_t i = 0; i < 7 && 7u * k + i < bytes.size(); ++i) {
            dt[1 + i] = bytes[7u * k + i];
        }
        Frame(0xEBFF, source, dt);
    }
}

}  // namespace qx::hub
