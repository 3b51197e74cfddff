// The KV2200 does not broadcast its configuration: the tool asks for every
// message on a fixed schedule for as long as it runs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "caldrin/kv2200/alarm_catalog.h"
#include "toolkit/model/datum_kinds.h"

namespace qx::toolkit {
class MessageSender;
class TargetRecord;
}  // namespace qx::toolkit

namespace qx::caldrin {

inline constexpr std::uint32_t kTargetProprietary = 0x0EF00;  // low byte: the target
inline constexpr std::uint32_t kTargetRequest = 0x0EA00;      // low byte: the target
inline constexpr std::uint32_t kGeneratorStartCommand = 0x1FFD8;

// One scheduled request: the DGN is one of the constants above (the two
// target-addressed ones follow the target record each time they are sent).
struct PollRequest {
    std::string name;
    std::uint32_t dgn;
    std::vector<std::uint8_t> data;
    int rate;  // scheduler ticks between two sends: 40 or 200
};

// The configuration, alarm and status requests, in registration order; one
// alarm request per definition of the catalogue.
std::vector<PollRequest> ModuleRequests(const AlarmCatalog& alarms);

// The dimmer repeater requests, registered while their sections are made:
// group repeaters (kind 0) and slave repeaters (kind 1), two each.
std::vector<PollRequest> RepeaterRequests(int kind);

// A request or command sender. While no target is selected (address 255)
// its scheduled requests to the target are not sent (they would reach every
// node), and a command row writes nothing at all, to one node or to every
// node: it is refused and said once.
class TargetSender : public toolkit::DatumSender {
  public:
    TargetSender(std::string title, std::unique_ptr<toolkit::PacketPlan> plan)
        : toolkit::DatumSender(std::move(title), std::move(plan), 0xFF) {}
    void Send() override;
    bool Trigger() override;
    // Whether this sender's frame is addressed to the target.
    bool IsTargeted() const;
};

// "Synchronize Clock to PC": sets the module's clock, a write to every node
// on the bus, so it too is refused while no target is selected.
class ClockSyncRow : public toolkit::DatumSenderSynchronizeClock {
  public:
    using toolkit::DatumSenderSynchronizeClock::DatumSenderSynchronizeClock;
    bool Trigger() override;
};

// The plan of a frame on `dgn` (one of the constants above) with `data`.
std::unique_ptr<toolkit::PacketPlan> MakePlan(const toolkit::TargetRecord& target,
                                              std::uint32_t dgn,
                                              const std::vector<std::uint8_t>& data);

// Makes the sender of `request` and places it on the scheduler by its rate.
// The scheduler takes the model lock while it places the sender.
std::unique_ptr<TargetSender> Schedule(toolkit::MessageSender& scheduler,
                                       const toolkit::TargetRecord& target,
                                       const PollRequest& request);

// A name formatted with up to three numbers ("Alarm %02d Ready").
std::string Numbered(const char* format, int a, int b = 0, int c = 0);

}  // namespace qx::caldrin
