// The simulated thermostat on a hand-ticked segment: status broadcasts, a
// command changes only its fields that carry data, the reboot request.
#include <gtest/gtest.h>

#include "sim/devices/catalogue.h"
#include "sim/devices/tests/device_bus.h"
#include "sim/devices/thermostat.h"

namespace qx::sim {
namespace {

using Settings = ThermostatModel::Settings;

// Status() keeps only the tap's texts for status frames (DGN 0x1FFE2) sent from address 0x58, in
// the order they were heard.
struct ThermostatBus : test::DeviceBus<ThermostatModel> {
    std::vector<std::string> Status() {
        std::vector<std::string> out;
        for (const std::string& text : tap.texts()) {
            if (text.rfind("19FFE258#", 0) == 0) {
                out.push_back(text);
            }
        }
        return out;
    }
};

// The cases run in order, each on top of the one before, so every "after" carries what earlier
// cases changed. The zone-2 command matches no instance here, changes nothing and is not counted,
// which is why three commands are expected. The final status works out as 01, then mode 1 | fan
// mode 1 << 4 = 0x11, then fan speed 40 = 0x28, then heat 9632 = 0x25A0 and cool 9536 = 0x2540,
// each low byte first.
TEST_F(ThermostatBus, CommandsChangeOnlyFieldsWithData) {
    device.SetSettings(
        {.mode = 2, .fan_mode = 1, .sched_mode = 0, .fan_speed = 100, .heat = 9376, .cool = 9536});
    struct Case {
        const char* name;
        std::vector<std::uint8_t> command;
        Settings after;
    };
    const Case cases[] = {
        {"fan speed alone",
         {1, 0xFF, 40, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         {.mode = 2, .fan_mode = 1, .sched_mode = 0, .fan_speed = 40, .heat = 9376, .cool = 9536}},
        {"mode bits, fan mode kept",
         {1, 0xF1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         {.mode = 1, .fan_mode = 1, .sched_mode = 0, .fan_speed = 40, .heat = 9376, .cool = 9536}},
        {"heat set point",
         {1, 0xFF, 0xFF, 0xA0, 0x25, 0xFF, 0xFF, 0xFF},
         {.mode = 1, .fan_mode = 1, .sched_mode = 0, .fan_speed = 40, .heat = 9632, .cool = 9536}},
        {"another zone",
         {2, 0xF0, 0, 0, 0, 0, 0, 0xFF},
         {.mode = 1, .fan_mode = 1, .sched_mode = 0, .fan_speed = 40, .heat = 9632, .cool = 9536}},
    };
    for (const Case& c : cases) {
        tool.Send(ThermostatModel::kCommand, 0xFF, c.command, now);
        Run();
        EXPECT_EQ(device.settings(), c.after) << c.name;
    }
    EXPECT_EQ(device.commands(), 3);
    Run(300);
    ASSERT_FALSE(Status().empty());
    EXPECT_EQ(Status().back(), "19FFE258#01 11 28 A0 25 40 25 FF");
    EXPECT_NE(DeviceCatalogue::Find("thermostat"), nullptr);
}

// A 0xFD on DGN 0x17F00 to address 0x59 is ignored. The one to its own address counts at once, and
// the reboot is due 200 ms later, so Run(300) sees it done.
TEST_F(ThermostatBus, RebootRequestToItAloneRebootsIt) {
    tool.Send(0x17F00, 0x59, {0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, now);
    Run();
    EXPECT_EQ(device.reboot_requests(), 0) << "another address";
    tool.Send(0x17F00, ThermostatModel::kAddress, {0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
              now);
    Run();
    EXPECT_EQ(device.reboot_requests(), 1);
    Run(300);
    EXPECT_EQ(device.reboots(), 1u);
}

}  // namespace
}  // namespace qx::sim
