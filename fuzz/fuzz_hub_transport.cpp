// Frames from the bus as a conduit hands them to the bus service: transport
// announcements, data packets, requests, address claims, product
// identifications and diagnostics from many sources, interleaved as the
// input says, through reassembly to the device list and the script sinks.
// Each input runs on a fresh bus service, so a finding replays alone.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz/hub_fuzz_context.h"

using namespace qx::rvc;

using namespace qx::hub;

using fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto hub = std::make_unique<fuzz::HubFuzzContext>();
    hub->manager.InjectHubRecords();
    std::size_t at = 0;
    // Each frame: kind, source, destination or DGN byte, length, data.
    while (size - at >= 4) {
        const std::uint8_t kind = data[at];
        const std::uint8_t source = data[at + 1];
        const std::uint8_t target = data[at + 2];
        const std::size_t length = std::min<std::size_t>(data[at + 3] & 0x0F, 8);
        at += 4;
        RawFrameRecord frame;
        frame.source = source;
        frame.priority = static_cast<std::uint8_t>(kind >> 5);
        frame.timestamp = static_cast<std::uint32_t>(at);
        switch (kind & 0x07) {
            case 0:
                frame.dgn = qx::j1939::kDgnTpConnection | target;
                break;
            case 1:
                frame.dgn = qx::j1939::kDgnTpData | target;
                break;
            case 2:
                frame.dgn = qx::j1939::kDgnRequest | target;
                break;
            case 3:
                frame.dgn = qx::j1939::kDgnAddressClaim | target;
                break;
            case 4:
                frame.dgn = qx::j1939::kDgnProductId;
                break;
            case 5:
                frame.dgn = (kind & 0x08) ? qx::j1939::kDgnDmRv : qx::j1939::kDgnDm1;
                break;
            case 6:
                frame.dgn = 0x10000u * (kind >> 3 & 0x03) | 0x100u * target | source;
                break;
            default:
                // Time passes and the main window ages and reads the lists.
                hub->clock.AdvanceSeconds(target % 70);
                hub->devices.Age();
                (void)hub->devices.TakeSnapshot();
                (void)hub->devices.TakeStatusChanges();
                continue;
        }
        const std::size_t taken = std::min(length, size - at);
        std::copy(data + at, data + at + taken, frame.data.begin());
        frame.length = static_cast<std::uint16_t>(taken);
        at += taken;
        hub->manager.InputFrame(frame);
    }
    const DeviceList::Snapshot snapshot = hub->devices.TakeSnapshot();
    Check(snapshot.nodes.size() <= 256 * 4 && snapshot.devices.size() <= 256 * 256);
    hub->devices.Report();
    return 0;
}
