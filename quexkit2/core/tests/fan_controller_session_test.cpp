// The fan controller's definition against the simulated fan controller:
// what the module reports shows in the rows, and what the rows write the
// module applies. Frames travel between the items and the simulated bus
// the way the hub would carry them (cooked records in, send-from-address
// messages out), without the hub.
#include <gtest/gtest.h>

#include "definition_fixture.h"
#include "rvc/j1939.h"
#include "sim/devices/fan_controller.h"
#include "sim/tests/sim_test.h"

namespace quexkit2::test {
namespace {

class FanSession : public DefinitionTest {
  protected:
    FanSession() {
        fan.SetDmRvPeriodMs(0);
        segment.Attach(tool);
        segment.Attach(fan);
        Load(kFanController);
    }
    ~FanSession() override { segment.Detach(fan); }

    // Runs the bus and hands what reached the tool's address to the items.
    void Run(unsigned ms) {
        for (const std::uint64_t end = now + ms; now < end; now += 5) {
            segment.Tick(now);
            for (const qx::sim::Message& m : tool.messages) {
                const std::uint32_t dgn = qx::sim::DgnToward(m.dgn, m.destination);
                Receive(dgn, m.source, m.data);
            }
            tool.messages.clear();
        }
    }
    // Puts a send-from-address message on the bus as the hub would.
    void Write(const Bytes& message) {
        ASSERT_GE(message.size(), 9u);
        std::uint32_t dgn = message[2] | (message[3] << 8) | (message[4] << 16);
        std::uint8_t destination = 0xFF;
        if (j1939::IsDestinationSpecific(dgn)) {
            destination = j1939::DestinationOf(dgn);
            dgn &= ~0xFFu;
        }
        tool.Send(dgn, destination, Bytes(message.begin() + 9, message.end()), now);
        Run(100);
    }
    void Edit(const std::string& title, const std::string& text) {
        ASSERT_TRUE(Row(title).SetFromText(text)) << title;
        Write(Row(title).setter()->BuildMessage());
    }

    qx::sim::Segment segment;
    qx::sim::test::Listener tool{0xF9};
    qx::sim::FanController fan{kTarget};
    std::uint64_t now = 0;
};

TEST_F(FanSession, RowsShowTheModuleAndTheModuleTakesTheRows) {
    Run(1100);  // two rounds of reports: the run time row needs its instance first
    struct Shown {
        const char* title;
        const char* text;
    } start[] = {{"Supply voltage", "12.50 V"}, {"Fault", "No"},         {"Fan mode", "Low"},
                 {"Heater enable", "Off"},      {"Run time", "120 min"}, {"Unit name", "FAN-01"}};
    for (const Shown& s : start) {
        EXPECT_EQ(Row(s.title).FormatValue(), s.text) << s.title;
    }

    Edit("Fan mode", "High");
    Edit("Heater enable", "On");
    Edit("Run time", "300");
    Edit("Unit name", "ABC");
    EXPECT_EQ(fan.fanMode(), 2);
    EXPECT_EQ(fan.heater(), 1);
    EXPECT_EQ(fan.runTime(1), 300);
    EXPECT_EQ(fan.unitName(), "ABC");
    const Shown edited[] = {{"Fan mode", "High"},
                            {"Heater enable", "On"},
                            {"Run time", "300 min"},
                            {"Unit name", "ABC"}};
    for (const Shown& s : edited) {
        EXPECT_EQ(Row(s.title).FormatValue(), s.text) << s.title;
        EXPECT_FALSE(Row(s.title).IsWritePending()) << s.title << ": the module reported it back";
    }

    Write(Row("Restore defaults").setter()->BuildMessage());
    EXPECT_EQ(Row("Fan mode").FormatValue(), "Low");
    EXPECT_EQ(Row("Unit name").FormatValue(), "FAN-01");
    EXPECT_EQ(Row("Run time").FormatValue(), "300 min");

    Write(definition->periodic_senders()[0].sender->setter()->BuildMessage());
    EXPECT_EQ(fan.keepAlives(), 1u);
}

}  // namespace
}  // namespace quexkit2::test
