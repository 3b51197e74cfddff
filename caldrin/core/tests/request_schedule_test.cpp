/*
 * Checks the module's polling requests: their order, titles, frame bytes and placement in the
 * scheduler's slot ring, and how sending reacts to the target address, the alarm catalogue and the
 * hub connection. The fixture builds a hub connection without a worker thread, plus a fake hub
 * that records each frame written; Connect registers the tool, and until it runs no frame goes
 * out. RegisterAll schedules the module requests, then the revision request, then the repeater
 * requests, and slot placement depends on that order. FrameOf builds the record a table row should
 * produce, for comparison with what the fake received.
 */
#include "caldrin/core/request_schedule.h"

#include <gtest/gtest.h>

#include <array>
#include <sstream>

#include "toolkit/clone/info_rows.h"
#include "toolkit/framework/hub_connection.h"
#include "toolkit/model/message_sender.h"
#include "toolkit/model/tests/model_fixture.h"

using namespace qx::toolkit;

namespace qx::caldrin {
namespace {

// A single instance for the whole test binary, made before any test runs.
LinkMailslotRoot root;
using Bytes = std::vector<std::uint8_t>;

// One expected request: its title, its DGN and data as hex text, and its rate in scheduler slots.
struct Expected {
    const char* name;
    const char* dgn;  // EF00 / EA00 follow the target; others are fixed
    const char* data;
    int rate;
};

// Every request the module is polled with, in registration order.
const Expected kModuleRequests[] = {
    {"PROP_BATTERY_CONFIG_1", "EF00", "01 02", 200},
    {"PROP_BATTERY_CONFIG_2", "EF00", "01 05", 200},
    {"PROP_BATTERY_CONFIG_3", "EF00", "01 08", 200},
    {"PROP_BATTERY_CONFIG_4", "EF00", "01 0A", 200},
    {"PROP_BATTERY_CONFIG_5", "EF00", "01 0E", 200},
    {"PROP_BATTERY_CONFIG_6", "EF00", "01 11", 200},
    {"PROP_BATTERY_CONFIG_7", "EF00", "01 14", 200},
    {"LEGACY_CONFIGURE_ELITE_POWER", "EF00", "A6", 200},
    {"PROP_BATTERY_CONFIG_8", "EF00", "01 17", 200},
    {"PROP_ENABLE_FEATURES_REQUEST_1", "EF00", "02 02", 40},
    {"PROP_ENABLE_FEATURES_REQUEST_2", "EF00", "02 05", 40},
    {"PROP_ENABLE_FEATURES_REQUEST_3", "EF00", "02 08", 40},
    {"PROP_ENABLE_FEATURES_REQUEST_4", "EF00", "02 0B", 40},
    {"PROP_ENABLE_FEATURES_REQUEST_5", "EF00", "02 14", 40},
    {"PROP_CLONE_FILE_NAME_REQUEST", "EF00", "02 0E", 200},
    {"PROP_CLONE_FILE_DATE_TIME_REQUEST", "EF00", "02 11", 200},
    {"PROP_GENERATOR_RUNTIME_REQUEST", "EF00", "03 08", 200},
    {"PROP_CHARGEBRIDGE_CONFIG_1", "EF00", "04 02", 200},
    {"PROP_CHARGEBRIDGE_CONFIG_1", "EF00", "04 05", 200},
    {"PROP_CHARGEBRIDGE_CONFIG_1", "EF00", "04 08", 200},
    {"PROP_INPUT_PIN_REQUEST_1", "EF00", "05 02", 200},
    {"PROP_INPUT_PIN_REQUEST_2", "EF00", "05 05", 200},
    {"PROP_OUTPUT_PIN_REQUEST_1", "EF00", "05 08", 200},
    {"PROP_OUTPUT_PIN_REQUEST_2", "EF00", "05 0E", 200},
    {"PROP_OUTPUT_PIN_REQUEST_3", "EF00", "05 11", 200},
    {"PROP_IO_PIN_REQUEST_1", "EF00", "05 0B", 200},
    {"PROP_AGS_STOP_REPORT_REQUEST", "EF00", "08 02", 200},
    {"PROP_AGS_STOP_REPORT_REQUEST_2", "EF00", "08 08", 200},
    {"REQUEST_AGS_CRITERION_STATUS", "EA00", "FE FE 01", 200},
    {"REQUEST_AGS_CRITERION_STATUS_2", "EA00", "D2 FE 01", 200},
    {"REQUEST_AGS_DEMAND_CONFIG_STATUS", "EA00", "D5 FE 01", 200},
    {"PROP_ALARM00_REQUEST_1", "EF00", "0A 02 FA 48", 200},
    {"PROP_ALARM01_REQUEST_1", "EF00", "0A 02 F9 48", 200},
    {"PROP_ALARM02_REQUEST_1", "EF00", "0A 02 F8 48", 200},
    {"PROP_ALARM03_REQUEST_1", "EF00", "0A 02 F7 48", 200},
    {"PROP_ALARM04_REQUEST_1", "EF00", "0A 02 F6 48", 200},
    {"PROP_ALARM05_REQUEST_1", "EF00", "0A 02 F5 48", 200},
    {"PROP_ALARM06_REQUEST_1", "EF00", "0A 02 F4 48", 200},
    {"PROP_ALARM07_REQUEST_1", "EF00", "0A 02 FA 58", 200},
    {"PROP_ALARM08_REQUEST_1", "EF00", "0A 02 F9 58", 200},
    {"PROP_ALARM09_REQUEST_1", "EF00", "0A 02 F8 58", 200},
    {"PROP_ALARM10_REQUEST_1", "EF00", "0A 02 F7 58", 200},
    {"PROP_ALARM11_REQUEST_1", "EF00", "0A 02 F6 58", 200},
    {"PROP_ALARM12_REQUEST_1", "EF00", "0A 02 F5 58", 200},
    {"PROP_ALARM13_REQUEST_1", "EF00", "0A 02 FA 45", 200},
    {"PROP_ALARM14_REQUEST_1", "EF00", "0A 02 F9 45", 200},
    {"PROP_ALARM15_REQUEST_1", "EF00", "0A 02 F8 45", 200},
    {"PROP_ALARM16_REQUEST_1", "EF00", "0A 02 F7 45", 200},
    {"PROP_ALARM17_REQUEST_1", "EF00", "0A 02 F6 45", 200},
    {"PROP_ALARM18_REQUEST_1", "EF00", "0A 02 FA 47", 200},
    {"PROP_ALARM19_REQUEST_1", "EF00", "0A 02 F9 47", 200},
    {"PROP_ALARM20_REQUEST_1", "EF00", "0A 02 F8 47", 200},
    {"PROP_ALARM21_REQUEST_1", "EF00", "0A 02 FA 4F", 200},
    {"PROP_ALARM22_REQUEST_1", "EF00", "0A 02 FA FC", 200},
    {"PROP_ALARM23_REQUEST_1", "EF00", "0A 02 F4 58", 200},
    {"PROP_ALARM24_REQUEST_1", "EF00", "0A 02 F3 58", 200},
    {"PROP_ALARM25_REQUEST_1", "EF00", "0A 02 F9 FC", 200},
    {"PROP_ALARM26_REQUEST_1", "EF00", "0A 02 F8 FC", 200},
    {"PROP_ALARM27_REQUEST_1", "EF00", "0A 02 7C 4A", 200},
    {"PROP_ALARM28_REQUEST_1", "EF00", "0A 02 F7 FC", 200},
    {"PROP_CHASSIS_SIMDATA_REQUEST", "EF00", "0B 02", 200},
    {"PROP_CHASSIS_OBD_REQUEST_1", "EF00", "0B 08", 200},
    {"PROP_CLOCK_REQUEST_1", "EF00", "0C 02", 200},
    {"PROP_AC_LOAD_MGT_CONFIG_1", "EF00", "0D 02", 200},
    {"PROP_AC_LOAD_MGT_CONFIG_2", "EF00", "0D 05", 200},
    {"PROP_AC_LOAD_MGT_CONFIG_3", "EF00", "0D 08", 200},
    {"PROP_AC_LOAD_MGT_CONFIG_4", "EF00", "0D 0B", 200},
    {"PROP_BATTERY_SAVER_CONFIG", "EF00", "0D 14", 200},
    {"PROP_DCA_REQUEST_2", "EF00", "1F 05 00", 200},
    {"PROP_DCA_REQUEST_2", "EF00", "1F 05 01", 200},
    {"PROP_DCA_REQUEST_2", "EF00", "1F 05 02", 200},
    {"PROP_AC_INSTANCE_REQUEST_1", "EF00", "0D 0E 01", 200},
    {"PROP_AC_INSTANCE_REQUEST_2", "EF00", "0D 11 01", 200},
    {"PROP_AC_INSTANCE_REQUEST_1", "EF00", "0D 0E 02", 200},
    {"PROP_AC_INSTANCE_REQUEST_2", "EF00", "0D 11 02", 200},
    {"PROP_AC_INSTANCE_REQUEST_1", "EF00", "0D 0E 03", 200},
    {"PROP_AC_INSTANCE_REQUEST_2", "EF00", "0D 11 03", 200},
    {"PROP_AC_INSTANCE_REQUEST_1", "EF00", "0D 0E 04", 200},
    {"PROP_AC_INSTANCE_REQUEST_2", "EF00", "0D 11 04", 200},
    {"PROP_AC_INSTANCE_REQUEST_1", "EF00", "0D 0E 05", 200},
    {"PROP_AC_INSTANCE_REQUEST_2", "EF00", "0D 11 05", 200},
    {"PROP_AC_INSTANCE_REQUEST_1", "EF00", "0D 0E 06", 200},
    {"PROP_AC_INSTANCE_REQUEST_2", "EF00", "0D 11 06", 200},
    {"PROP_AC_INSTANCE_REQUEST_1", "EF00", "0D 0E 07", 200},
    {"PROP_AC_INSTANCE_REQUEST_2", "EF00", "0D 11 07", 200},
    {"PROP_AC_INSTANCE_REQUEST_1", "EF00", "0D 0E 08", 200},
    {"PROP_AC_INSTANCE_REQUEST_2", "EF00", "0D 11 08", 200},
    {"PROP_AC_INSTANCE_REQUEST_1", "EF00", "0D 0E 09", 200},
    {"PROP_AC_INSTANCE_REQUEST_2", "EF00", "0D 11 09", 200},
    {"PROP_AC_INSTANCE_REQUEST_1", "EF00", "0D 0E 0A", 200},
    {"PROP_AC_INSTANCE_REQUEST_2", "EF00", "0D 11 0A", 200},
    {"PROP_AC_INSTANCE_REQUEST_1", "EF00", "0D 0E 0B", 200},
    {"PROP_AC_INSTANCE_REQUEST_2", "EF00", "0D 11 0B", 200},
    {"PROP_AC_INSTANCE_REQUEST_1", "EF00", "0D 0E 0C", 200},
    {"PROP_AC_INSTANCE_REQUEST_2", "EF00", "0D 11 0C", 200},
    {"PROP_AC_INSTANCE_REQUEST_1", "EF00", "0D 0E 0D", 200},
    {"PROP_AC_INSTANCE_REQUEST_2", "EF00", "0D 11 0D", 200},
    {"PROP_AC_INSTANCE_REQUEST_1", "EF00", "0D 0E 0E", 200},
    {"PROP_AC_INSTANCE_REQUEST_2", "EF00", "0D 11 0E", 200},
    {"PROP_AC_INSTANCE_REQUEST_1", "EF00", "0D 0E 0F", 200},
    {"PROP_AC_INSTANCE_REQUEST_2", "EF00", "0D 11 0F", 200},
    {"PROP_TANK_ADC_COUNTS_REQUEST", "EF00", "12 02 00", 200},
    {"PROP_TANK_ADC_COUNTS_REQUEST_2", "EF00", "12 05 00", 200},
    {"PROP_CALIBRATE_TANK_SENSOR_R_ADJ", "EF00", "12 0E 00", 200},
    {"PROP_TANK_ADC_COUNTS_REQUEST", "EF00", "12 02 01", 200},
    {"PROP_TANK_ADC_COUNTS_REQUEST_2", "EF00", "12 05 01", 200},
    {"PROP_CALIBRATE_TANK_SENSOR_R_ADJ", "EF00", "12 0E 01", 200},
    {"PROP_TANK_ADC_COUNTS_REQUEST", "EF00", "12 02 02", 200},
    {"PROP_TANK_ADC_COUNTS_REQUEST_2", "EF00", "12 05 02", 200},
    {"PROP_CALIBRATE_TANK_SENSOR_R_ADJ", "EF00", "12 0E 02", 200},
    {"PROP_TANK_ADC_COUNTS_REQUEST", "EF00", "12 02 03", 200},
    {"PROP_TANK_ADC_COUNTS_REQUEST_2", "EF00", "12 05 03", 200},
    {"PROP_TANK_ADC_COUNTS_REQUEST_3", "EF00", "12 08 03", 200},
    {"PROP_TANK_ADC_COUNTS_REQUEST_4", "EF00", "12 0B 03", 200},
    {"PROP_THERM_REQUEST_1", "EF00", "11 02 00", 200},
    {"PROP_THERM_REQUEST_2", "EF00", "11 06 00", 200},
    {"PROP_THERM_REQUEST_1", "EF00", "11 02 01", 200},
    {"PROP_THERM_REQUEST_2", "EF00", "11 06 01", 200},
    {"PROP_THERM_REQUEST_1", "EF00", "11 02 02", 200},
    {"PROP_THERM_REQUEST_2", "EF00", "11 06 02", 200},
    {"PROP_THERM_REQUEST_1", "EF00", "11 02 03", 200},
    {"PROP_THERM_REQUEST_2", "EF00", "11 06 03", 200},
    {"PROP_ACMONITOR_REQUEST_1", "EF00", "13 02", 200},
    {"PROP_INVCHG_CONFIG_1", "EF00", "14 02", 200},
    {"PROP_INVCHG_CONFIG_2", "EF00", "14 05", 200},
    {"PROP_WATERPUMP_CONFIG_1", "EF00", "15 02", 200},
    {"PROP_AUTOFILL_REQUEST_1", "EF00", "16 02", 200},
    {"PROP_AUTOFILL_REQUEST_2", "EF00", "16 05", 200},
    {"PROP_BPREDICTOR_REQUEST_1", "EF00", "17 02", 200},
    {"PROP_BPREDICTOR_REQUEST_2", "EF00", "17 05", 200},
    {"PROP_FLOORHEAT_REQUEST_1", "EF00", "18 02", 200},
    {"PROP_FLOORHEAT_REQUEST_2", "EF00", "18 05", 200},
    {"PROP_FLOORHEAT_REQUEST_3", "EF00", "18 08", 200},
    {"PROP_FLOORHEAT_REQUEST_4", "EF00", "18 0B", 200},
    {"PROP_FLOORHEAT_REQUEST_5", "EF00", "18 0E", 200},
    {"PROP_XANBUS_REQUEST_1", "EF00", "19 02", 200},
    {"PROP_XANTREX_MPPT30_REQUEST_1", "EF00", "1A 02", 200},
    {"PROP_XANTREX_MPPT30_REQUEST_2", "EF00", "1A 05", 200},
    {"PROP_XANTREX_MPPT30_REQUEST_3", "EF00", "1A 08", 200},
    {"PROP_XANTREX_MPPT30_REQUEST_4", "EF00", "1A 0B", 200},
    {"PROP_XANTREX_MPPT30_REQUEST_5", "EF00", "1A 0E", 200},
    {"PROP_XANTREX_MPPT30_REQUEST_6", "EF00", "1A 11", 200},
    {"PROP_XANTREX_MPPT30_REQUEST_7", "EF00", "1A 14", 200},
    {"PROP_XANTREX_MPPT30_REQUEST_8", "EF00", "1A 17", 200},
    {"PROP_DCLOAD_MGR_REQUEST_1", "EF00", "1B 02", 200},
    {"PROP_DCLOAD_MGR_REQUEST_2", "EF00", "1B 05", 200},
    {"PROP_DCLOAD_MGR_REQUEST_3", "EF00", "1B 08", 200},
    {"PROP_DCLOAD_MGR_REQUEST_4", "EF00", "1B 0B", 200},
    {"PROP_LPG_PRED_MGR_REQUEST_1", "EF00", "1C 02", 200},
    {"PROP_LPG_PRED_MGR_REQUEST_2", "EF00", "1C 05", 200},
    {"PROP_FUEL_PRED_MGR_REQUEST_1", "EF00", "1D 02", 200},
    {"PROP_FUEL_PRED_MGR_REQUEST_2", "EF00", "1D 05", 200},
    {"PROP_AIR_COMPRESSOR_REQUEST_1", "EF00", "20 02 01", 200},
    {"PROP_AIR_COMPRESSOR_REQUEST_2", "EF00", "20 05 01", 200},
    {"PROP_AIR_COMPRESSOR_REQUEST_3", "EF00", "20 08 01", 200},
    {"PROP_AIR_COMPRESSOR_REQUEST_4", "EF00", "20 0B 01", 200},
    {"PROP_AIR_COMPRESSOR_REQUEST_1", "EF00", "20 02 02", 200},
    {"PROP_AIR_COMPRESSOR_REQUEST_2", "EF00", "20 05 02", 200},
    {"PROP_AIR_COMPRESSOR_REQUEST_3", "EF00", "20 08 02", 200},
    {"PROP_AIR_COMPRESSOR_REQUEST_4", "EF00", "20 0B 02", 200},
    {"PROP_PWM_REQUEST_1", "EF00", "22 02", 200},
    {"PROP_PWM_REQUEST_2", "EF00", "22 05", 200},
    {"PROP_PWM_REQUEST_3", "EF00", "22 08", 200},
    {"GENERATOR_START_CONFIG_COMMAND", "1FFD8", "", 200},
    {"REQUEST TANK_GEOMETRY_STATUS", "EA00", "B5 FF 01", 200},
    {"PROP_REC_CELLMON_REQUEST", "EF00", "67", 200},
    {"PROP_DCA_REQUEST_1", "EF00", "1F 02 00", 200},
    {"PROP_DCA_REQUEST_2", "EF00", "1F 06 00", 200},
    {"PROP_DCA_REQUEST_1", "EF00", "1F 02 01", 200},
    {"PROP_DCA_REQUEST_2", "EF00", "1F 06 01", 200},
    {"PROP_DCA_REQUEST_1", "EF00", "1F 02 02", 200},
    {"PROP_DCA_REQUEST_2", "EF00", "1F 06 02", 200},
    {"PROP_J1939_BRIDGE_REQUEST_1", "EF00", "25 02", 200},
    {"PROP_J1939_BRIDGE_REQUEST_2", "EF00", "25 05", 200},
};

// Reads whitespace-separated hex tokens into bytes: "0A 02 FA 48" gives four bytes and "" gives
// none. Reading stops at the first token that is not hex.
Bytes Hex(const std::string& text) {
    std::istringstream in(text);
    Bytes out;
    unsigned v = 0;
    while (in >> std::hex >> v) {
        out.push_back(static_cast<std::uint8_t>(v));
    }
    return out;
}

// The frame record the tool writes to the hub for `e`, sent to `target`.
Bytes FrameOf(const Expected& e, std::uint8_t target) {
    // Only the EF00 and EA00 DGNs take the target in their low byte. EF00 with target 0x90 becomes
    // 0xEF90, while 1FFD8 is sent unchanged.
    std::uint32_t dgn = std::stoul(e.dgn, nullptr, 16);
    if (dgn == 0xEF00 || dgn == 0xEA00) {
        dgn |= target;
    }
    // The DGN goes in three bytes, low first, so 0x1FD96 is written as 0x96, 0xFD, 0x01.
    Bytes record = {0x01,
                    249,
                    static_cast<std::uint8_t>(dgn),
                    static_cast<std::uint8_t>(dgn >> 8),
                    static_cast<std::uint8_t>(dgn >> 16),
                    0,
                    6,
                    8,
                    0};
    Bytes data = Hex(e.data);
    // Data is padded or cut to eight bytes with 0xFF, so "01 02" becomes 01 02 FF FF FF FF FF FF
    // and every record is 17 bytes long.
    data.resize(8, 0xFF);
    record.insert(record.end(), data.begin(), data.end());
    return record;
}

class RequestScheduleTest : public ::testing::Test {
  protected:
    // 0x90 matches the target that the frame checks pass to FrameOf.
    RequestScheduleTest() : g(0x90) {
        kv2200::FillAlarmCatalog(alarms);
        HubConnection::Options o;
        // No worker thread is started, so Connect drives the hub through Poll itself.
        o.start_worker = false;
        hub = std::make_unique<HubConnection>(g.globals, "TESTTOOL", o);
        g.globals.hub = hub.get();
        // One record is read and dropped from the fake before any test body runs.
        fake.Next();
    }
    // Clears the hub pointer held in g. Members are destroyed in reverse order, so hub goes before
    // g, and g would otherwise point at a freed connection.
    ~RequestScheduleTest() override { g.globals.hub = nullptr; }

    void Connect() {
        // The fake announces the client as registered and Poll processes that message; frames are
        // written only after this.
        fake.Send(hub->module_name(), mailslot::EncodeClientRegistered(1));
        hub->Poll();
    }

    // Registers every request in the order of a running program.
    void RegisterAll() {
        // ModuleRequests builds the list from the alarm catalogue filled in the constructor.
        for (const PollRequest& r : ModuleRequests(alarms)) {
            senders.push_back(Schedule(scheduler, g.target_record, r));
        }
        // The program's own revision request, at its place in the order.
        g.globals.default_address = 0x44;
        senders.push_back(MakeRevisionRequest(g.globals));
        // The revision request is placed through Every200 directly rather than through Schedule,
        // at the rate of 200 the checks expect.
        scheduler.Every200(senders.back().get());
        // Kinds 0 and 1 each add two requests, matching the last four expected entries.
        for (int kind : {0, 1}) {
            for (const PollRequest& r : RepeaterRequests(kind)) {
                senders.push_back(Schedule(scheduler, g.target_record, r));
            }
        }
    }

    ModelGlobals g;
    AlarmCatalog alarms;
    FakeHub fake;
    std::unique_ptr<HubConnection> hub;
    MessageSender scheduler{nullptr};
    std::vector<std::unique_ptr<DatumSender>> senders;
};

TEST_F(RequestScheduleTest, EveryRequestFrameMatchesTheTable) {
    Connect();
    RegisterAll();
    // The 174 table rows plus the revision request and four repeater requests give the 179
    // senders.
    std::vector<Expected> expected(std::begin(kModuleRequests), std::end(kModuleRequests));
    std::string revision_data = "44 FF FF";
    expected.push_back({"GENERIC_REVISION_REQUEST", "1FD96", revision_data.c_str(), 200});
    expected.push_back({"PROP_DIM_GRP_RPTR_REQUEST_1", "EF00", "23 02", 200});
    expected.push_back({"PROP_DIM_GRP_RPTR_REQUEST_2", "EF00", "23 05", 200});
    expected.push_back({"PROP_DIM_SLV_RPTR_REQUEST_1", "EF00", "24 02", 200});
    expected.push_back({"PROP_DIM_SLV_RPTR_REQUEST_2", "EF00", "24 05", 200});
    ASSERT_EQ(senders.size(), 179u);
    ASSERT_EQ(expected.size(), 179u);
    for (std::size_t k = 0; k < senders.size(); ++k) {
        SCOPED_TRACE("registration " + std::to_string(k + 1));
        EXPECT_EQ(senders[k]->GetTitle(), expected[k].name);
        senders[k]->Send();
        // Each sender writes one record when connected, checked against target 0x90.
        EXPECT_EQ(fake.Next(), FrameOf(expected[k], 0x90));
        // Placement: registration k starts in slot 379 k modulo its rate and
        // comes back every `rate` slots of the ring.
        const int rate = expected[k].rate;
        // For example, k = 1 at rate 200 starts in slot 179, k = 2 in slot 158 (758 mod 200), and
        // k = 9, the first rate-40 request, in slot 11 (3411 mod 40).
        const int first = static_cast<int>((379 * k) % static_cast<std::size_t>(rate));
        int seen = 0;
        // Every slot of the ring is checked, so a sender placed in an extra slot or missing from
        // one fails.
        for (int s = 0; s < MessageSender::kSlots; ++s) {
            const auto& slot = scheduler.slot(s);
            const bool here = std::find(slot.begin(), slot.end(), senders[k].get()) != slot.end();
            EXPECT_EQ(here, s % rate == first) << "slot " << s;
            seen += here ? 1 : 0;
        }
        // With the 1200 slots that the next test's counts add up to, a rate-200 request sits in 6
        // slots and a rate-40 one in 30.
        EXPECT_EQ(seen, MessageSender::kSlots / rate);
    }
    // Nothing is left over, so no Send wrote more than one record.
    EXPECT_EQ(fake.Next(), Bytes{});
}

TEST_F(RequestScheduleTest, NoTickSendsMoreThanTwoRequests) {
    // No Connect is needed, since only the scheduler's slot contents are inspected.
    RegisterAll();
    std::array<int, 3> slots_holding{};
    for (int s = 0; s < MessageSender::kSlots; ++s) {
        const std::size_t n = scheduler.slot(s).size();
        ASSERT_LE(n, 2u) << "slot " << s;
        ++slots_holding[n];
    }
    // 126 empty slots, 954 with one sender and 120 with two: 954 + 2 × 120 = 1194 placements,
    // equal to 174 senders × 6 slots plus 5 rate-40 senders × 30 slots.
    EXPECT_EQ(slots_holding, (std::array<int, 3>{126, 954, 120}));
}

TEST_F(RequestScheduleTest, TargetAddressIsReadWhenTheFrameIsBuilt) {
    Connect();
    RegisterAll();
    // The target is changed after registration, so the new address can reach the frames only if
    // each sender reads it at send time.
    g.target_record.address = 0x91;
    g.target_record.dgn_0ef = 0x0EF91;
    g.target_record.dgn_0ea = 0x0EA91;
    // Sender 0 is an EF00 request, which now goes to 0xEF91.
    senders[0]->Send();
    EXPECT_EQ(fake.Next(), FrameOf(kModuleRequests[0], 0x91));
    senders[28]->Send();  // the first J1939 request
    EXPECT_EQ(fake.Next(), FrameOf(kModuleRequests[28], 0x91));
    senders[163]->Send();  // the broadcast generator start command keeps its DGN
    EXPECT_EQ(fake.Next(), FrameOf(kModuleRequests[163], 0x91));
}

TEST_F(RequestScheduleTest, AlarmRequestsFollowTheCatalogue) {
    // Only the two bytes of each definition reach the request data; the names are not checked
    // here.
    AlarmCatalog three;
    three.Append(AlarmDefinition(0x11, 0x22, "One"));
    three.Append(AlarmDefinition(0x33, 0x44, "Two"));
    three.Append(AlarmDefinition(0x55, 0x66, "Three"));
    const auto requests = ModuleRequests(three);
    // The default catalogue gives 29 alarm requests (ALARM00 to ALARM28), so a three-entry
    // catalogue gives 174 − 29 + 3 = 148 requests.
    ASSERT_EQ(requests.size(), 174u - 29u + 3u);
    EXPECT_EQ(requests[31].name, "PROP_ALARM00_REQUEST_1");
    // The alarm requests start at index 31 and put each definition's two bytes after 0A 02, in
    // catalogue order.
    EXPECT_EQ(requests[31].data, (Bytes{0x0A, 0x02, 0x11, 0x22}));
    EXPECT_EQ(requests[33].name, "PROP_ALARM02_REQUEST_1");
    EXPECT_EQ(requests[33].data, (Bytes{0x0A, 0x02, 0x55, 0x66}));
    // The chassis request follows right after the third alarm, so the rest of the order shifts
    // with the catalogue size.
    EXPECT_EQ(requests[34].name, "PROP_CHASSIS_SIMDATA_REQUEST");
}

TEST_F(RequestScheduleTest, NothingIsWrittenUnlessConnectedAndNothingIsQueued) {
    RegisterAll();
    for (auto& s : senders) {
        // These sends happen before Connect, so the fake receives nothing.
        s->Send();
    }
    EXPECT_EQ(fake.Next(), Bytes{});
    Connect();
    EXPECT_EQ(fake.Next(), Bytes{}) << "nothing was kept for later";
}

TEST_F(RequestScheduleTest, WithoutATargetOnlyBroadcastsGoOut) {
    // Started with no device selected: the target record holds 255.
    g.globals.target_address = 0xFF;
    // With target 0xFF the EF00 and EA00 requests stay silent, and only senders with a fixed DGN
    // write.
    g.target_record.address = 0xFF;
    g.target_record.dgn_0ef = 0x0EFFF;
    g.target_record.dgn_0ea = 0x0EAFF;
    Connect();
    RegisterAll();
    for (auto& s : senders) {
        s->Send();
    }
    // Order follows registration: the generator start command (index 163) comes before the
    // revision request (index 174).
    EXPECT_EQ(fake.Next(), FrameOf(kModuleRequests[163], 0xFF));
    Bytes revision = FrameOf({"", "1FD96", "44 FF FF", 200}, 0xFF);
    EXPECT_EQ(fake.Next(), revision);
    EXPECT_EQ(fake.Next(), Bytes{}) << "no frame addressed to every node";
    // A command row pressed without a target says why nothing happened.
    EXPECT_FALSE(senders[0]->Trigger());
    EXPECT_EQ(fake.Next(), Bytes{});
    // Exactly one message is logged for the refused trigger.
    ASSERT_EQ(g.Logged().size(), 1u);
    // rfind with position 0 returns 0 only when the log line starts with the given prefix.
    EXPECT_EQ(g.Logged()[0].rfind("No target device selected: ", 0), 0u) << g.Logged()[0];
}

}  // namespace
}  // namespace qx::caldrin
