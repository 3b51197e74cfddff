/*
 * Lists the poll requests Caldrin sends the module (name, DGN, data bytes, rate) and turns each
 * into a TargetSender. Schedule gives each sender a packet plan of fixed bytes resolved against
 * the target record, and registers it with the scheduler at one of two rates. TargetSender and
 * ClockSyncRow consult the target rules in Globals before sending or triggering. ModuleRequests
 * builds the main list in a fixed order, expanding per-alarm and per-instance asks in loops;
 * RepeaterRequests gives one of two small pairs.
 */
#include "caldrin/core/request_schedule.h"

#include <cstdio>

#include "toolkit/framework/target_record.h"
#include "toolkit/framework/tool_globals.h"
#include "toolkit/model/message_sender.h"
#include "toolkit/model/packet_plan.h"
#include "toolkit/model/setter.h"

using namespace qx::toolkit;

namespace qx::caldrin {
namespace {

// Short aliases for the two DGNs used in the request tables.
constexpr std::uint32_t EF = kTargetProprietary;
constexpr std::uint32_t EA = kTargetRequest;

// Most asks are proprietary, with a rate of 200 unless 40 is given.
PollRequest Ask(const char* name, std::vector<std::uint8_t> data, int rate = 200) {
    return {name, EF, std::move(data), rate};
}

}  // namespace

// Formats into a 96-byte buffer, so longer text is truncated. Arguments the format does not use
// are ignored, e.g. ("PROP_PWM_REQUEST_%d", 2) gives "PROP_PWM_REQUEST_2".
std::string Numbered(const char* format, int a, int b, int c) {
    char text[96];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

// The returned order is the order in which Schedule registers the senders.
std::vector<PollRequest> ModuleRequests(const AlarmCatalog& alarms) {
    std::vector<PollRequest> r = {
        Ask("PROP_BATTERY_CONFIG_1", {0x01, 0x02}),
        Ask("PROP_BATTERY_CONFIG_2", {0x01, 0x05}),
        Ask("PROP_BATTERY_CONFIG_3", {0x01, 0x08}),
        // Asks with the write code of the message answered with 01 09.
        Ask("PROP_BATTERY_CONFIG_4", {0x01, 0x0A}),
        Ask("PROP_BATTERY_CONFIG_5", {0x01, 0x0E}),
        Ask("PROP_BATTERY_CONFIG_6", {0x01, 0x11}),
        Ask("PROP_BATTERY_CONFIG_7", {0x01, 0x14}),
        Ask("LEGACY_CONFIGURE_ELITE_POWER", {0xA6}),
        Ask("PROP_BATTERY_CONFIG_8", {0x01, 0x17}),
        Ask("PROP_ENABLE_FEATURES_REQUEST_1", {0x02, 0x02}, 40),
        Ask("PROP_ENABLE_FEATURES_REQUEST_2", {0x02, 0x05}, 40),
        Ask("PROP_ENABLE_FEATURES_REQUEST_3", {0x02, 0x08}, 40),
        Ask("PROP_ENABLE_FEATURES_REQUEST_4", {0x02, 0x0B}, 40),
        Ask("PROP_ENABLE_FEATURES_REQUEST_5", {0x02, 0x14}, 40),
        Ask("PROP_CLONE_FILE_NAME_REQUEST", {0x02, 0x0E}),
        Ask("PROP_CLONE_FILE_DATE_TIME_REQUEST", {0x02, 0x11}),
        Ask("PROP_GENERATOR_RUNTIME_REQUEST", {0x03, 0x08}),
        Ask("PROP_CHARGEBRIDGE_CONFIG_1", {0x04, 0x02}),
        Ask("PROP_CHARGEBRIDGE_CONFIG_1", {0x04, 0x05}),
        Ask("PROP_CHARGEBRIDGE_CONFIG_1", {0x04, 0x08}),
        Ask("PROP_INPUT_PIN_REQUEST_1", {0x05, 0x02}),
        Ask("PROP_INPUT_PIN_REQUEST_2", {0x05, 0x05}),
        Ask("PROP_OUTPUT_PIN_REQUEST_1", {0x05, 0x08}),
        Ask("PROP_OUTPUT_PIN_REQUEST_2", {0x05, 0x0E}),
        Ask("PROP_OUTPUT_PIN_REQUEST_3", {0x05, 0x11}),
        Ask("PROP_IO_PIN_REQUEST_1", {0x05, 0x0B}),
        Ask("PROP_AGS_STOP_REPORT_REQUEST", {0x08, 0x02}),
        Ask("PROP_AGS_STOP_REPORT_REQUEST_2", {0x08, 0x08}),
        {"REQUEST_AGS_CRITERION_STATUS", EA, {0xFE, 0xFE, 0x01}, 200},
        {"REQUEST_AGS_CRITERION_STATUS_2", EA, {0xD2, 0xFE, 0x01}, 200},
        {"REQUEST_AGS_DEMAND_CONFIG_STATUS", EA, {0xD5, 0xFE, 0x01}, 200},
    };
    // One ask per catalog entry, in catalog order: entry 3 is named "PROP_ALARM03_REQUEST_1" and
    // sends 0A 02 followed by its code and group bytes. An empty catalog adds none.
    for (std::size_t i = 0; i < alarms.Size(); ++i) {
        const AlarmDefinition& alarm = alarms.At(i);
        r.push_back(Ask(Numbered("PROP_ALARM%02d_REQUEST_1", static_cast<int>(i)).c_str(),
                        {0x0A, 0x02, alarm.CodeByte(), alarm.GroupByte()}));
    }
    // Elements of an initializer list are const, so each is copied into p and the copy is moved
    // into r.
    for (PollRequest p : {
             Ask("PROP_CHASSIS_SIMDATA_REQUEST", {0x0B, 0x02}),
             Ask("PROP_CHASSIS_OBD_REQUEST_1", {0x0B, 0x08}),
             Ask("PROP_CLOCK_REQUEST_1", {0x0C, 0x02}),
             Ask("PROP_AC_LOAD_MGT_CONFIG_1", {0x0D, 0x02}),
             Ask("PROP_AC_LOAD_MGT_CONFIG_2", {0x0D, 0x05}),
             Ask("PROP_AC_LOAD_MGT_CONFIG_3", {0x0D, 0x08}),
             Ask("PROP_AC_LOAD_MGT_CONFIG_4", {0x0D, 0x0B}),
             Ask("PROP_BATTERY_SAVER_CONFIG", {0x0D, 0x14}),
         }) {
        r.push_back(std::move(p));
    }
    for (std::uint8_t i = 0; i <= 2; ++i) {
        r.push_back(Ask("PROP_DCA_REQUEST_2", {0x1F, 0x05, i}));
    }
    // Instances 1 through 15, two asks each: 30 entries.
    for (std::uint8_t i = 1; i <= 15; ++i) {
        r.push_back(Ask("PROP_AC_INSTANCE_REQUEST_1", {0x0D, 0x0E, i}));
        r.push_back(Ask("PROP_AC_INSTANCE_REQUEST_2", {0x0D, 0x11, i}));
    }
    // Sensors 0 to 3 each get two asks; sensor 3 also gets the third and fourth, while 0 to 2 get
    // R_ADJ instead, 13 entries in all.
    for (std::uint8_t i = 0; i <= 3; ++i) {
        r.push_back(Ask("PROP_TANK_ADC_COUNTS_REQUEST", {0x12, 0x02, i}));
        r.push_back(Ask("PROP_TANK_ADC_COUNTS_REQUEST_2", {0x12, 0x05, i}));
        if (i == 3) {
            r.push_back(Ask("PROP_TANK_ADC_COUNTS_REQUEST_3", {0x12, 0x08, i}));
            r.push_back(Ask("PROP_TANK_ADC_COUNTS_REQUEST_4", {0x12, 0x0B, i}));
        } else {
            r.push_back(Ask("PROP_CALIBRATE_TANK_SENSOR_R_ADJ", {0x12, 0x0E, i}));
        }
    }
    for (std::uint8_t i = 0; i <= 3; ++i) {
        r.push_back(Ask("PROP_THERM_REQUEST_1", {0x11, 0x02, i}));
        r.push_back(Ask("PROP_THERM_REQUEST_2", {0x11, 0x06, i}));
    }
    for (PollRequest p : {
             Ask("PROP_ACMONITOR_REQUEST_1", {0x13, 0x02}),
             Ask("PROP_INVCHG_CONFIG_1", {0x14, 0x02}),
             Ask("PROP_INVCHG_CONFIG_2", {0x14, 0x05}),
             Ask("PROP_WATERPUMP_CONFIG_1", {0x15, 0x02}),
             Ask("PROP_AUTOFILL_REQUEST_1", {0x16, 0x02}),
             Ask("PROP_AUTOFILL_REQUEST_2", {0x16, 0x05}),
             Ask("PROP_BPREDICTOR_REQUEST_1", {0x17, 0x02}),
             Ask("PROP_BPREDICTOR_REQUEST_2", {0x17, 0x05}),
             Ask("PROP_FLOORHEAT_REQUEST_1", {0x18, 0x02}),
             Ask("PROP_FLOORHEAT_REQUEST_2", {0x18, 0x05}),
             Ask("PROP_FLOORHEAT_REQUEST_3", {0x18, 0x08}),
             Ask("PROP_FLOORHEAT_REQUEST_4", {0x18, 0x0B}),
             Ask("PROP_FLOORHEAT_REQUEST_5", {0x18, 0x0E}),
             Ask("PROP_XANBUS_REQUEST_1", {0x19, 0x02}),
         }) {
        r.push_back(std::move(p));
    }
    // The second byte steps by 3 from 2: k = 1 gives 0x02, k = 8 gives 0x17.
    for (int k = 1; k <= 8; ++k) {
        r.push_back(Ask(Numbered("PROP_XANTREX_MPPT30_REQUEST_%d", k).c_str(),
                        {0x1A, static_cast<std::uint8_t>(3 * k - 1)}));
    }
    for (int k = 1; k <= 4; ++k) {
        r.push_back(Ask(Numbered("PROP_DCLOAD_MGR_REQUEST_%d", k).c_str(),
                        {0x1B, static_cast<std::uint8_t>(3 * k - 1)}));
    }
    for (PollRequest p : {
             Ask("PROP_LPG_PRED_MGR_REQUEST_1", {0x1C, 0x02}),
             Ask("PROP_LPG_PRED_MGR_REQUEST_2", {0x1C, 0x05}),
             Ask("PROP_FUEL_PRED_MGR_REQUEST_1", {0x1D, 0x02}),
             Ask("PROP_FUEL_PRED_MGR_REQUEST_2", {0x1D, 0x05}),
         }) {
        r.push_back(std::move(p));
    }
    // Two compressors times four asks each, with the compressor number as the third byte: 8
    // entries.
    for (std::uint8_t compressor = 1; compressor <= 2; ++compressor) {
        for (int k = 1; k <= 4; ++k) {
            r.push_back(Ask(Numbered("PROP_AIR_COMPRESSOR_REQUEST_%d", k).c_str(),
                            {0x20, static_cast<std::uint8_t>(3 * k - 1), compressor}));
        }
    }
    for (int k = 1; k <= 3; ++k) {
        r.push_back(Ask(Numbered("PROP_PWM_REQUEST_%d", k).c_str(),
                        {0x22, static_cast<std::uint8_t>(3 * k - 1)}));
    }
    // Uses its own DGN with no data bytes, so its plan is empty.
    r.push_back({"GENERATOR_START_CONFIG_COMMAND", kGeneratorStartCommand, {}, 200});
    r.push_back({"REQUEST TANK_GEOMETRY_STATUS", EA, {0xB5, 0xFF, 0x01}, 200});
    r.push_back(Ask("PROP_REC_CELLMON_REQUEST", {0x67}));
    for (std::uint8_t i = 0; i <= 2; ++i) {
        r.push_back(Ask("PROP_DCA_REQUEST_1", {0x1F, 0x02, i}));
        r.push_back(Ask("PROP_DCA_REQUEST_2", {0x1F, 0x06, i}));
    }
    r.push_back(Ask("PROP_J1939_BRIDGE_REQUEST_1", {0x25, 0x02}));
    r.push_back(Ask("PROP_J1939_BRIDGE_REQUEST_2", {0x25, 0x05}));
    return r;
}

// Kind 0 gets the GRP_RPTR pair; any other value gets the SLV_RPTR pair.
std::vector<PollRequest> RepeaterRequests(int kind) {
    if (kind == 0) {
        return {Ask("PROP_DIM_GRP_RPTR_REQUEST_1", {0x23, 0x02}),
                Ask("PROP_DIM_GRP_RPTR_REQUEST_2", {0x23, 0x05})};
    }
    return {Ask("PROP_DIM_SLV_RPTR_REQUEST_1", {0x24, 0x02}),
            Ask("PROP_DIM_SLV_RPTR_REQUEST_2", {0x24, 0x05})};
}

// True only when a target record exists, the sender has a setter with a plan, and the record holds
// that plan's DGN reference.
bool TargetSender::IsTargeted() const {
    const TargetRecord* target = Globals().target_record;
    const PacketPlan* plan = setter() != nullptr ? setter()->GetPlan() : nullptr;
    return target != nullptr && plan != nullptr && target->Holds(plan->dgn_ref());
}

// A targeted sender sends nothing while NoTargetRuleHolds; every other case goes through the base
// Send.
void TargetSender::Send() {
    if (IsTargeted() && NoTargetRuleHolds(Globals())) {
        return;
    }
    DatumSender::Send();
}

// Returns false without triggering when RefuseWithoutTarget refuses for this row, which is named
// by its quoted title.
bool TargetSender::Trigger() {
    if (RefuseWithoutTarget(Globals(), "\"" + GetTitle() + "\"")) {
        return false;
    }
    return DatumSender::Trigger();
}

// The same target check as TargetSender::Trigger, ahead of the clock-sync trigger.
bool ClockSyncRow::Trigger() {
    if (RefuseWithoutTarget(Globals(), "\"" + GetTitle() + "\"")) {
        return false;
    }
    return DatumSenderSynchronizeClock::Trigger();
}

// Each data byte becomes a Fixed byte reference in the same order; empty data gives a plan with no
// bytes.
std::unique_ptr<PacketPlan> MakePlan(const TargetRecord& target, std::uint32_t dgn,
                                     const std::vector<std::uint8_t>& data) {
    std::vector<ByteRef> bytes;
    bytes.reserve(data.size());
    for (std::uint8_t b : data) {
        bytes.push_back(Fixed(b));
    }
    return std::make_unique<PacketPlan>(ResolveDgnRef(target, dgn), std::move(bytes));
}

// The caller owns the returned sender; the scheduler receives only its raw pointer.
std::unique_ptr<TargetSender> Schedule(MessageSender& scheduler, const TargetRecord& target,
                                       const PollRequest& request) {
    auto sender =
        std::make_unique<TargetSender>(request.name, MakePlan(target, request.dgn, request.data));
    if (request.dgn == kTargetProprietary) {
        // The module answers each of its property asks (a request, on
        // kTargetRequest, counts as asking anyway).
        sender->SetAsks();
    }
    // Only a rate of exactly 40 goes to Every40; 200 and any other value go to Every200.
    if (request.rate == 40) {
        scheduler.Every40(sender.get());
    } else {
        scheduler.Every200(sender.get());
    }
    return sender;
}

}  // namespace qx::caldrin
