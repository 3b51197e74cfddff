// The simulated KV214 on a segment the test ticks by hand: the lock, the
// flag words, and the commands it applies.
#include <gtest/gtest.h>

#include <functional>
#include <tuple>

#include "sim/devices/catalogue.h"
#include "sim/devices/kv214.h"
#include "sim/devices/tests/kv214_bus.h"

namespace qx::sim {
namespace {

using test::kTool;
using test::Kv214Bus;

// Starts locked, so the GenStart frame is refused: exactly one frame is heard on DGN 0xE800 and
// flag word 0xF0 is left as it was. Only the 0xD2 frame with the second payload unlocks. Once
// unlocked, the same frames change the settings, and 0xD3 locks the module again.
TEST_F(Kv214Bus, RefusesSettingsUntilUnlockedAndLocksAgain) {
    EXPECT_TRUE(device.locked());
    // Byte 3 is 0xFD, so its low two bits are 01 and every other bit is 1. After the unlock, the
    // same frame leaves flagWord(0xF0)[3] & 3 == 1.
    Command({0xF5, 0xFF, 0xFF, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF});  // GenStart on
    auto naks = Heard(0xE800);
    ASSERT_EQ(naks.size(), 1u);
    // The refusal's exact bytes are pinned here, including the tool's address at byte 4, so any
    // change to the refusal layout shows up here.
    EXPECT_EQ(naks[0].data, (std::vector<std::uint8_t>{6, 0xFF, 0xFF, 0xFF, kTool, 0xFA, 0xEF, 0}));
    // A refused write leaves the low two bits at 0, so refusing is not applying.
    EXPECT_EQ(device.flagWord(0xF0)[3] & 3, 0);

    // A 0xD2 frame with any other payload is not an unlock, and the refusal count at the end shows
    // it does not count as a refusal either.
    Command({0xD2, 'W', 'R', 'O', 'N', 'G', '!', '!'});
    EXPECT_TRUE(device.locked());
    Command({0xD2, 'R', 'A', 'V', 'I', 'N', 'E', '!'});
    EXPECT_FALSE(device.locked());
    Command({0xF5, 0xFF, 0xFF, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(device.flagWord(0xF0)[3] & 3, 1);
    // Every byte except the last is 0xFF. Only byte 7 of flag word 0xC1 takes the value 25, and
    // byte 6 keeps the 1 it already held.
    Command({0xC3, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 25});
    EXPECT_EQ(device.flagWord(0xC1)[7], 25);
    EXPECT_EQ(device.flagWord(0xC1)[6], 1);  // 0xFF keeps the target
    Command({0xE0, 2, 'A', 'B', 'C', 'D', 'E', 0xFF});
    // substr(12) can equal the five characters only if the VIN is exactly 17 long, so piece 2
    // lands in its last five characters.
    EXPECT_EQ(device.vin().substr(12), "ABCDE");

    // Relocking takes no unlock. The count stays at 1, the GenStart refusal from the start, so
    // neither the wrong unlock nor the relock adds to it.
    Command({0xD3, 'B', 'O', 'L', 'T', 'U', 'P', '!'});
    EXPECT_TRUE(device.locked());
    EXPECT_EQ(device.refusals(), 1u);
}

// 0xB5 is both a poll and a write. With every data byte 0xFF it is answered with 0xB4 even while
// locked. With any data byte other than 0xFF it is a change, refused while locked.
TEST_F(Kv214Bus, TheOutputWindowPollIsNeverRefused) {
    // Every byte "no data": a poll, answered even while locked.
    Command({0xB5, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    // An all-0xFF frame carries no change, so nothing is refused.
    EXPECT_TRUE(Heard(0xE800).empty());
    auto replies = Heard(0xEF00);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].data,
              (std::vector<std::uint8_t>{0xB4, 250, 0, 16, 0xFF, 0xFF, 0xFF, 0xFF}));
    // A change is refused while locked, applied once unlocked.
    Command({0xB5, 0xEA, 0x10, 0x40, 0xFF, 0xFF, 0xFF, 0xFF});
    // Nothing has cleared the heard messages, so this one refusal is the first on 0xE800. It
    // belongs to the change just sent.
    EXPECT_EQ(Heard(0xE800).size(), 1u);
    Command({0xD2, 'R', 'A', 'V', 'I', 'N', 'E', '!'});
    Command({0xB5, 0xEA, 0xFF, 0x40, 0xFF, 0xFF, 0xFF, 0xFF});
    // The list still holds the first poll's reply, and the refused change drew no 0xB4, so the
    // applied change's reply is the second one.
    replies = Heard(0xEF00);
    ASSERT_EQ(replies.size(), 2u);
    // Byte 2 was sent as 0xFF and keeps its 0. Bytes 1 and 3 take 0xEA and 0x40 in place of 250
    // and 16.
    EXPECT_EQ(replies[1].data,
              (std::vector<std::uint8_t>{0xB4, 0xEA, 0, 0x40, 0xFF, 0xFF, 0xFF, 0xFF}));
    // Other commands with nothing in them change nothing and draw no refusal.
    Command({0xD3, 'B', 'O', 'L', 'T', 'U', 'P', '!'});
    // This is sent after the relock. An all-0xFF 0xE0 writes no VIN characters and is not a
    // setting, so the count stays at the one refusal from the locked 0xB5 change.
    Command({0xE0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(device.refusals(), 1u);
}

// The 0xF4 and 0x77 polls are each answered with the code one below (0xF0 and 0x76), addressed to
// the tool. The crank settings sent on 0x1FFD8 are reported back on 0x1FFD9 when asked.
TEST_F(Kv214Bus, AnswersFlagPollsAndCrankRequests) {
    Command({0xF4, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    Command({0x77, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    const auto replies = Heard(0xEF00);
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].data[0], 0xF0);
    EXPECT_EQ(replies[0].destination, kTool);
    EXPECT_EQ(replies[1].data[0], 0x76);
    // The crank frame is sent to 0xFF with byte 1 as 0xFF. That byte keeps its prior value, 3,
    // while instance 2 and byte 2 (20) come back as sent.
    tool.Send(0x1FFD8, 0xFF, {2, 0xFF, 20, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, now);
    // Sent frames reach the module only as the segment is ticked, so each Send or Ask is followed
    // by Run.
    Run(50);
    tool.Ask(0x1FFD9, Kv214Device::kAddress, now);
    Run(100);
    const auto crank = Heard(0x1FFD9);
    ASSERT_FALSE(crank.empty());
    EXPECT_EQ(crank.back().data[0], 2);
    EXPECT_EQ(crank.back().data[1], 3);
    EXPECT_EQ(crank.back().data[2], 20);
}

// The tank status request draws one frame per tank instance, 0 to 3. Bytes 5 and 6 of each frame
// are a low-first word, such as 151, 0 giving a size of 151.
TEST_F(Kv214Bus, TanksReportAndTakeTheirCalibration) {
    tool.Ask(0x1FFB7, 0xFF, now);
    Run(100);
    auto status = Heard(0x1FFB7);
    ASSERT_EQ(status.size(), 4u);  // fresh, black, gray and LPG
    EXPECT_EQ(status[0].data, (std::vector<std::uint8_t>{0, 50, 100, 75, 0, 151, 0, 0xFF}));
    EXPECT_EQ(status[3].data, (std::vector<std::uint8_t>{3, 66, 100, 50, 0, 76, 0, 0xFF}));
    // 0xEB draws four replies and the 0x9F query draws one, which makes the five counted below, in
    // that order.
    Command({0xEB, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    Command({0x9F, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    auto replies = Heard(0xEF00);
    ASSERT_EQ(replies.size(), 5u);  // the raw counts with the floor sensor's, the dry counts
    // The counts are low-first words: 244, 1 is 500, 54, 1 is 310, and 120, 0 is 120.
    EXPECT_EQ(replies[0].data, (std::vector<std::uint8_t>{0xEA, 244, 1, 54, 1, 120, 0, 0xFF}));
    EXPECT_EQ(replies[1].data[0], 0xE9);
    EXPECT_EQ(replies[4].data,
              (std::vector<std::uint8_t>{0x9E, 2, 120, 0, 0xFF, 0xFF, 0xFF, 0xFF}));

    // Size and the dry point by the calibration command, locked or not.
    tool.Send(0x1FFB6, 0xFF, {1, 0xFF, 0xFF, 0xFF, 0xFF, 0x97, 0x00, 0xFF}, now);
    // The device is still locked here, so this also shows that DGN 0x1FFB6 is taken without an
    // unlock.
    tool.Send(0x1FFB6, 0xFF, {0, 0x00, 0x64, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, now);
    Run(100);
    // The first frame set tank 1's size from bytes 5 and 6, low first: 0x97, 0x00 gives 151.
    EXPECT_EQ(device.tank(1).size, 151);
    // The second frame, to tank 0, made its dry count equal to its current raw count.
    EXPECT_EQ(device.tank(0).dry, device.tank(0).raw);
    // The geometry, a long broadcast, comes back on request.
    tool.Send(
        0x1FFB4, 0xFF,
        {2, 4, 0, 0x64, 0, 0, 0x19, 0x64, 123, 0, 0x4B, 0x64, 0x31, 1, 0x64, 0x64, 0xFA, 0xFF, 30},
        now);
    // The 19-byte geometry goes out as a multi-frame broadcast, which needs more ticks than a
    // single frame before it arrives whole.
    Run(500);
    // After the instance byte and 4, the payload comes in groups of four whose last two bytes are
    // a low-first count. 0x31, 0x01 gives 305 and 0xFA, 0xFF gives 65530. The final byte, 30, is
    // the counts per inch.
    EXPECT_EQ(device.tank(2).geometry, (std::array<std::uint16_t, 4>{0, 123, 305, 65530}));
    EXPECT_EQ(device.tank(2).countsPerInch, 30);
    tool.Ask(0x1FFB5, 0xFF, now);
    Run(1000);
    const auto geometry = Heard(0x1FFB5);
    // Of the long answers heard, the third carries instance 2's whole 19 bytes, with 123 at byte
    // 8.
    ASSERT_EQ(geometry.size(), 3u);
    EXPECT_EQ(geometry[2].data.size(), 19u);
    EXPECT_EQ(geometry[2].data[8], 123);
    // The dry counts are a setting: refused while locked.
    Command({0x9F, 0x01, 0x10, 0x00, 0xFF, 0xFF, 0xFF, 0xFF});
    // The module is still locked, and this is the first lock refusal in this test.
    EXPECT_EQ(device.refusals(), 1u);
    Command({0xD2, 'R', 'A', 'V', 'I', 'N', 'E', '!'});
    Command({0x9F, 0x01, 0x10, 0x00, 0xFF, 0xFF, 0xFF, 0xFF});
    // After the unlock the same frame is applied: bytes 0x10, 0x00, low first, give a dry count of
    // 16.
    EXPECT_EQ(device.tank(1).dry, 16);
}

// A refusal rule covering every write refuses the settings on each DGN the
// module takes them on, and none of the polls and queries Brisel sends all
// the time. The module is unlocked, so only the rule refuses.
TEST_F(Kv214Bus, ARefusalRuleRefusesSettingsNeverPolls) {
    // The unlock comes first, so every refusal in the table comes from RefuseWrites and none from
    // the lock.
    Command({0xD2, 'R', 'A', 'V', 'I', 'N', 'E', '!'});
    device.RefuseWrites();
    // The settings are captured before the loop, so the checks after it show that the refused
    // writes changed nothing.
    const Kv214Device::Tank black = device.tank(1);
    const std::uint8_t mode = device.heaterMode();
    const std::uint8_t all = 0xFF;
    const struct Row {
        const char* what;
        std::uint32_t dgn;
        std::uint8_t to;
        std::vector<std::uint8_t> data;
        bool refused;
    } rows[] = {
        {"flag-word poll", 0xEF00, 0xFA, {0xF4, all, all, all, all, all, all, all}, false},
        {"zone instances", 0xEF00, 0xFA, {0xDD, all, all, all, all, all, all, all}, false},
        {"raw counts", 0xEF00, 0xFA, {0xEB, all, all, all, all, all, all, all}, false},
        {"dry-counts query", 0xEF00, 0xFA, {0x9F, 0, all, all, all, all, all, all}, false},
        {"ignition query", 0xEF00, 0xFA, {0xB3, all, all, all, all, all, all, all}, false},
        {"auto-start settings", 0xEF00, 0xFA, {0xE7, all, all, all, all, all, all, all}, false},
        {"unlock", 0xEF00, 0xFA, {0xD2, 'R', 'A', 'V', 'I', 'N', 'E', '!'}, false},
        {"DC load poll", 0x1FFBC, 0xFF, {1, all, all, all}, false},
        {"thermostat poll", 0x1FEF9, 0xFF, {31, all, all, all, all, all, all, all}, false},
        {"air conditioner poll", 0x1FFE0, 0xFF, {31, all, all, all, all, all, all, all}, false},
        {"furnace poll", 0x1FFE3, 0xFF, {31, all, all, all, all, all, all, all}, false},
        {"another node's tank status", 0x1FFB7, 0xFF, {0, 50, 100, 75, 0, 151, 0, all}, false},
        {"GenStart on", 0xEF00, 0xFA, {0xF5, all, all, 0xFD, all, all, all, all}, true},
        {"dry counts", 0xEF00, 0xFA, {0x9F, 1, 0x10, 0, all, all, all, all}, true},
        {"ignition retries", 0xEF00, 0xFA, {0xB3, all, 7, all, all, all, all, all}, true},
        {"tank size", 0x1FFB6, 0xFF, {1, all, all, all, all, 0x50, 0x01, all}, true},
        {"water heater mode", 0x1FFF6, 0xFF, {1, 3, all, all, all, all, all, all}, true},
        {"clock", 0x1FFFE, 0xFF, {31, 1, 5, 1, 14, 7, 9, all}, true},
        {"DC load level", 0x1FFBC, 0xFF, {1, all, 100, all}, true},
        {"thermostat mode", 0x1FEF9, 0xFF, {31, 0xF2, all, all, all, all, all, all}, true},
        {"furnace dead band", 0x1FFE3, 0xFF, {31, all, all, all, 15, all, all, all}, true},
    };
    // Each row is measured alone. refusedWrites is read before the row and Forget clears what was
    // heard, so one row's refusal cannot count toward the next.
    for (const Row& row : rows) {
        const unsigned before = device.refusedWrites();
        Forget();
        tool.Send(row.dgn, row.to, row.data, now);
        Run(100);
        EXPECT_EQ(device.refusedWrites() - before, row.refused ? 1u : 0u) << row.what;
        // The "another node's tank status" row is a status frame from elsewhere, not a write, so
        // the rule must let it through.
        EXPECT_EQ(Heard(0xE800).size(), row.refused ? 1u : 0u) << row.what;
    }
    EXPECT_EQ(device.tank(1).size, black.size);
    EXPECT_EQ(device.tank(1).dry, black.dry);
    EXPECT_EQ(device.heaterMode(), mode);
    // refusals() counts only lock refusals. It is kept apart from refusedWrites(), which counts
    // those made by the rule.
    EXPECT_EQ(device.refusals(), 0u) << "unlocked: none refused for the lock";
}

// However it goes down, the module comes back locked: the lock state is
// not kept over a power cycle.
TEST_F(Kv214Bus, EveryRebootRelocksIt) {
    const struct Row {
        const char* how;
        std::function<void(test::Kv214Bus&)> reboot;
    } rows[] = {
        {"reboot", [](test::Kv214Bus& bus) { bus.device.Reboot(100); }},
        {"reboot with its defaults",
         [](test::Kv214Bus& bus) { bus.device.Reboot(100, DeviceModel::kResetSettings); }},
        {"its own reset",
         [](test::Kv214Bus& bus) {
             // A frame on DGN 0x17F00 addressed to the module, with byte 0 at 0xFD, makes it
             // restart itself.
             bus.tool.Send(0x17F00, Kv214Device::kAddress,
                           {0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, bus.now);
         }},
    };
    for (const Row& row : rows) {
        // Each row is unlocked first, because the previous row ends locked.
        Command({0xD2, 'R', 'A', 'V', 'I', 'N', 'E', '!'});
        ASSERT_FALSE(device.locked()) << row.how;
        const unsigned reboots = device.reboots();
        row.reboot(*this);
        // 2500 ms of ticks is enough for each kind of reboot to finish, so the reboot count has
        // risen by exactly one before the lock is checked.
        Run(2500);
        EXPECT_EQ(device.reboots(), reboots + 1) << row.how;
        EXPECT_TRUE(device.locked()) << row.how;
    }
}

// A reboot keeps the settings unless it resets them; then each is what a
// new module has.
TEST_F(Kv214Bus, ARebootThatResetsBringsBackEverySettingItHadNew) {
    // A default-constructed module is the reference for "new" settings.
    const Kv214Device fresh;
    // The tuple gathers eleven settings, so a single comparison checks all of them against the
    // fresh module.
    const auto settings = [](const Kv214Device& d) {
        return std::make_tuple(d.flagWord(0xF0), d.flagWord(0xC1), d.flagWord(0x76), d.vin(),
                               d.crankSettings(), d.ignition(), d.dc().topoffPercent,
                               d.slideTypes(), d.chargeBridge(0xBE), d.autofill(0xED),
                               d.tank(1).size);
    };
    Command({0xD2, 'R', 'A', 'V', 'I', 'N', 'E', '!'});
    // Byte 7 of flag word 0xC1 goes from its default of 50 to 52.
    Command({0xC3, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 52});  // the watchdog at 5.2 s
    Command({0xE0, 2, 'A', 'B', 'C', 'D', 'E', 0xFF});
    ASSERT_EQ(device.flagWord(0xC1)[7], 52);
    // Without this check, the equality after the reset would pass even if none of the writes had
    // taken.
    ASSERT_NE(settings(device), settings(fresh));
    // A reboot without kResetSettings keeps the written value.
    device.Reboot(100);
    Run(2500);
    EXPECT_EQ(device.flagWord(0xC1)[7], 52) << "kept";
    device.Reboot(100, DeviceModel::kResetSettings);
    Run(2500);
    EXPECT_EQ(settings(device), settings(fresh));
    EXPECT_EQ(device.flagWord(0xC1)[7], 50);
}

TEST_F(Kv214Bus, WaterHeaterModeAndIgnitionSettings) {
    Command({0xB3, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});  // a query: never refused
    ASSERT_EQ(Heard(0xEF00).size(), 1u);
    EXPECT_EQ(Heard(0xEF00)[0].data,
              (std::vector<std::uint8_t>{0xB2, 10, 3, 5, 0xFF, 0xFF, 0xFF, 0xFF}));
    // Byte 2 differs from 0xFF, so this is a write and is refused while locked. The same frame is
    // applied after the unlock.
    Command({0xB3, 0xFF, 7, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});  // a setting: refused while locked
    EXPECT_EQ(device.refusals(), 1u);
    Command({0xD2, 'R', 'A', 'V', 'I', 'N', 'E', '!'});
    Command({0xB3, 0xFF, 7, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    // Only byte 2 changes, to 7. The 10 and 5 from the query reply stay.
    EXPECT_EQ(device.ignition(), (std::array<std::uint8_t, 3>{10, 7, 5}));
    tool.Send(0x1FFF6, 0xFF, {1, 3, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, now);
    Run(50);
    EXPECT_EQ(device.heaterMode(), 3);
    ASSERT_FALSE(Heard(0x1FFF7).empty());
    // The new heater mode is echoed on 0x1FFF7, the DGN one above the command's.
    EXPECT_EQ(Heard(0x1FFF7).back().data[1], 3);
}

TEST_F(Kv214Bus, ClockTicksEverySecondFromItsSetting) {
    // The clock is set on 0x1FFFE to 14:07:09, with the seconds in byte 6, and broadcast on
    // 0x1FFFF.
    tool.Send(0x1FFFE, 0xFF, {31, 1, 5, 1, 14, 7, 9, 0xFF}, now);
    Run(2100);
    const auto clock = Heard(0x1FFFF);
    ASSERT_GE(clock.size(), 2u);
    EXPECT_EQ(clock.back().data[0], 31);
    EXPECT_EQ(clock.back().data[4], 14);
    EXPECT_EQ(clock.back().data[5], 7);
    // About two seconds after being set to 9, the seconds byte reads at least 10, so the clock
    // runs from the value it was set to.
    EXPECT_GE(clock.back().data[6], 10);
    // The model is registered in the catalogue under "kv214".
    EXPECT_NE(DeviceCatalogue::Find("kv214"), nullptr);
}

TEST_F(Kv214Bus, AwningAndSlidesReportTheMotionOfTheirLastCommand) {
    // The module is still locked: moving them is not a setting.
    struct Step {
        std::uint32_t dgn;
        std::uint8_t instance, command;
        std::uint8_t awning, slide1, slide2;  // reported after it
    };
    const Step steps[] = {
        {0x1FEF2, 1, 1, 1, 0, 0},     // awning extend
        {0x1FFE7, 1, 2, 1, 2, 0},     // slide 1 retract
        {0x1FFE7, 2, 1, 1, 2, 1},     // slide 2 extend
        {0x1FFE7, 2, 2, 1, 2, 2},     // slide 2 straight to retract
        {0x1FEF2, 1, 0, 0, 2, 2},     // awning stop
        {0x1FFE7, 1, 0, 0, 0, 2},     // slide 1 stop
        {0x1FFE7, 2, 0xFF, 0, 0, 2},  // no motion in it: unchanged
        {0x1FEF2, 2, 1, 0, 0, 2},     // another awning
        {0x1FFE7, 3, 1, 0, 0, 2},     // another slide
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(::testing::Message() << std::hex << step.dgn << " " << int(step.instance)
                                          << " " << int(step.command));
        // Clearing before each step makes Heard see only this step's reports.
        tool.messages.clear();
        tool.Send(step.dgn, 0xFF, {step.instance, 0xFF, step.command, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                  now);
        Run(50);
        EXPECT_EQ(device.awningMotion(), step.awning);
        EXPECT_EQ(device.slideMotion(1), step.slide1);
        EXPECT_EQ(device.slideMotion(2), step.slide2);
        // The unit moved reports its new motion at once; nothing else does.
        const bool moves =
            step.command <= 2 && (step.dgn == 0x1FEF2 ? step.instance == 1 : step.instance <= 2);
        // A unit reports its motion on the DGN one above the command's.
        const auto reports = Heard(step.dgn + 1);
        ASSERT_EQ(reports.size(), moves ? 1u : 0u);
        if (moves) {
            EXPECT_EQ(reports[0].data, (std::vector<std::uint8_t>{step.instance, step.command, 0xFF,
                                                                  0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
        }
    }
    // Moving the units is not a setting, so nothing was refused even though the module is locked.
    EXPECT_EQ(device.refusals(), 0u);

    // Asked, and every two seconds unasked, both slides and the awning.
    tool.messages.clear();
    tool.Ask(0x1FFE8, Kv214Device::kAddress, now);
    Run(100);
    // The request is answered with one frame per slide. The second frame is slide 2, still
    // retracting (2).
    ASSERT_EQ(Heard(0x1FFE8).size(), 2u);
    EXPECT_EQ(Heard(0x1FFE8)[1].data[0], 2);
    EXPECT_EQ(Heard(0x1FFE8)[1].data[1], 2);
    tool.messages.clear();
    // A window of 2.1 s holds exactly one unasked round: two slide frames and one awning frame,
    // with the awning stopped (0).
    Run(2100);
    EXPECT_EQ(Heard(0x1FFE8).size(), 2u);
    ASSERT_EQ(Heard(0x1FEF3).size(), 1u);
    EXPECT_EQ(Heard(0x1FEF3)[0].data[1], 0);
}

}  // namespace
}  // namespace qx::sim

namespace qx::sim {
namespace {

// The bridged list is queried with 0xF6, added to with 0xF8 and removed from with 0xF7. The query
// answers with up to seven addresses a frame, with unused bytes at 0xFF.
TEST_F(Kv214Bus, BridgedDevicesChassisStatusAndChargeBridge) {
    Command({0xF6, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});  // a query: never refused
    auto replies = Heard(0xEF00);
    ASSERT_EQ(replies.size(), 1u);
    // The new module bridges 0, 3 and 11.
    EXPECT_EQ(replies[0].data, (std::vector<std::uint8_t>{0xF6, 0, 3, 11, 0xFF, 0xFF, 0xFF, 0xFF}));
    Command({0xF8, 70, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});  // a setting: refused while locked
    EXPECT_EQ(device.refusals(), 1u);
    Command({0xD2, 'R', 'A', 'V', 'I', 'N', 'E', '!'});
    // Address 70 is sent twice, and the list holds it once.
    for (std::uint8_t a : {70, 5, 6, 7, 8, 9, 70}) {
        Command({0xF8, a, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    }
    Command({0xF7, 3, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    // 3 has been removed, and the list comes back in ascending order.
    EXPECT_EQ(device.bridged(), (std::vector<std::uint8_t>{0, 5, 6, 7, 8, 9, 11, 70}));
    tool.messages.clear();
    Command({0xF6, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    replies = Heard(0xEF00);
    // Eight addresses at seven a frame take two frames. The second holds only 70.
    ASSERT_EQ(replies.size(), 2u);  // seven addresses a frame
    EXPECT_EQ(replies[1].data,
              (std::vector<std::uint8_t>{0xF6, 70, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));

    // The charge bridge: queries, then settings that keep what is 0xFF.
    tool.messages.clear();
    // Each query is answered with a code one below the query's (0xBE, 0xAF, 0xFA).
    for (std::uint8_t q : {0xBF, 0xB0, 0xFB}) {
        Command({q, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    }
    replies = Heard(0xEF00);
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(replies[0].data, (std::vector<std::uint8_t>{0xBE, 0xFA, 0, 0x2C, 1, 0xFA, 0, 0x1E}));
    EXPECT_EQ(replies[1].data, (std::vector<std::uint8_t>{0xAF, 0x80, 0x0C, 8, 1, 0, 1, 0xB4}));
    EXPECT_EQ(replies[2].data[2], 100);
    // 0xC0 writes record 0xBE. Bytes 3 and 4 take 0x2D, 0x01. Byte 7 was sent as 0xC1 and reads
    // 0x01 afterwards.
    Command({0xC0, 0xFF, 0xFF, 0x2D, 0x01, 0xFF, 0xFF, 0xC1});
    // 0xB1 writes record 0xAF. Only byte 7 takes 200.
    Command({0xB1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 200});
    // 0xFC writes record 0xFA. Byte 1 takes 1 and byte 2 keeps its 100.
    Command({0xFC, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(device.chargeBridge(0xBE),
              (std::array<std::uint8_t, 8>{0xBE, 0xFA, 0, 0x2D, 1, 0xFA, 0, 0x01}));
    EXPECT_EQ(device.chargeBridge(0xAF)[7], 200);
    EXPECT_EQ(device.chargeBridge(0xFA),
              (std::array<std::uint8_t, 8>{0xFA, 1, 100, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));

    // Engine speed, road speed and park brake once a second.
    tool.messages.clear();
    // About two seconds of ticks gives at least two of the once-a-second broadcasts on 0x1FFF4.
    Run(2100);
    const auto mobility = Heard(0x1FFF4);
    ASSERT_GE(mobility.size(), 2u);
    EXPECT_EQ(mobility[0].data,
              (std::vector<std::uint8_t>{0x70, 0x17, 0, 0, 0xFD, 0xFF, 0xFF, 0xFF}));
}

TEST_F(Kv214Bus, AutofillSettingsPumpConfigurationAndTheFill) {
    // Three queries draw four answers, and none are refused.
    Command({0xEE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    Command({0xD5, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    Command({0xB7, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    auto replies = Heard(0xEF00);
    ASSERT_EQ(replies.size(), 4u);
    EXPECT_EQ(replies[0].data, (std::vector<std::uint8_t>{0xED, 190, 30, 20, 50, 0x41, 1, 180}));
    EXPECT_EQ(replies[1].data[0], 0x7D);
    EXPECT_EQ(replies[2].data,
              (std::vector<std::uint8_t>{0xD4, 0xF1, 0xFD, 0, 1, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(replies[3].data[1] & 3, 0);
    EXPECT_TRUE(Heard(0xE800).empty());

    // Byte 1 differs from 0xFF, so this is a setting and is refused while locked.
    Command({0xEE, 24, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(device.refusals(), 1u);
    Command({0xD2, 'R', 'A', 'V', 'I', 'N', 'E', '!'});
    // Byte 1 takes 24. Byte 5, 0xF7, sets only its second 2-bit pair to 01, turning 0x41 into
    // 0x45. Byte 6 takes 3.
    Command({0xEE, 24, 0xFF, 0xFF, 0xFF, 0xF7, 3, 0xFF});
    // In the same way 0xF7 turns byte 1 of record 0xD4 from 0xF1 into 0xF5, and byte 3 takes 2.
    Command({0xD6, 0xF7, 0xFF, 2, 0xFF, 0xFF, 0xFF, 0xFF});
    Command({0x7C, 1, 9, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    Command({0xB7, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(device.autofill(0xED),
              (std::array<std::uint8_t, 8>{0xED, 24, 30, 20, 50, 0x45, 3, 180}));
    EXPECT_EQ(device.autofill(0xD4),
              (std::array<std::uint8_t, 8>{0xD4, 0xF5, 0xFD, 2, 1, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(device.autofill(0x7D)[1], 1);
    EXPECT_EQ(device.autofill(0x7D)[2], 9);
    EXPECT_EQ(device.autofill(0xB6)[1] & 3, 1);

    // The RV-C fill and pump: status on request and after each command; a
    // fill runs until the tank is full, or until cancelled.
    tool.messages.clear();
    // The fill status is on 0x1FFB1 and the pump status on 0x1FFB3. Each answers once when asked.
    tool.Ask(0x1FFB1, 0xFF, now);
    tool.Ask(0x1FFB3, 0xFF, now);
    Run(100);
    ASSERT_EQ(Heard(0x1FFB1).size(), 1u);
    EXPECT_EQ(Heard(0x1FFB1)[0].data[0], 0x10);  // last fill a success
    ASSERT_EQ(Heard(0x1FFB3).size(), 1u);
    EXPECT_EQ(Heard(0x1FFB3)[0].data,
              (std::vector<std::uint8_t>{0xDC, 0x1F, 0x0C, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    // One command turns the pump on and one starts the fill. The pump, fill and valve all report 1
    // afterwards.
    tool.Send(0x1FFB2, 0xFF, {0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, now);
    tool.Send(0x1FFB0, 0xFF, {0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, now);
    Run(100);
    EXPECT_EQ(device.fill().pump, 1);
    EXPECT_EQ(device.fill().fill, 1);
    EXPECT_EQ(device.fill().valve, 1);
    EXPECT_EQ(device.fill().lastOp, 0);
    // A 0xFC fill command stops the fill, and the last operation reads 3.
    tool.Send(0x1FFB0, 0xFF, {0xFC, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, now);
    Run(100);
    EXPECT_EQ(device.fill().fill, 0);
    EXPECT_EQ(device.fill().lastOp, 3);
    tool.Send(0x1FFB0, 0xFF, {0xF7, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, now);
    tool.Send(0x1FFB0, 0xFF, {0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, now);
    // 5.2 s lets this fill run until the tank is full. It then ends by itself, with the valve
    // closed and the last operation at 1.
    Run(5200);
    EXPECT_EQ(device.fill().fill, 0);
    EXPECT_EQ(device.fill().valve, 0);
    EXPECT_EQ(device.fill().lastOp, 1);
    EXPECT_EQ(Heard(0x1FFB1).back().data[0], 0x10);
}

}  // namespace
}  // namespace qx::sim
