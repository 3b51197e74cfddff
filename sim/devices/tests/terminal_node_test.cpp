// The simulated terminal node on a hand-ticked segment: lines gathered per
// sender across frames, "ok" back to each sender's address, and what it is
// told to say.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/devices/catalogue.h"
#include "sim/devices/terminal_node.h"
#include "sim/devices/tests/device_bus.h"

namespace qx::sim {
namespace {

using Texts = std::vector<std::string>;
using Line = TerminalNode::Line;

struct TerminalBus : test::DeviceBus<TerminalNode> {
    TerminalBus() : DeviceBus(0x42) {}

    test::Listener& terminal = tool;
    test::Listener oldTerminal{0xFD};

    void SetUp() override {
        DeviceBus::SetUp();
        segment.Attach(oldTerminal);
    }
    // Sends from `from` to `to` on the terminal DGN, one frame per piece.
    void Type(test::Listener& from, std::uint8_t to, const std::vector<std::string>& pieces) {
        for (const std::string& piece : pieces) {
            std::vector<std::uint8_t> data(8, 0);
            std::copy(piece.begin(), piece.end(), data.begin());
            from.Send(TerminalNode::kTerminalDgn, to, data, now);
            Run(10);
        }
    }
    Texts Answers() {
        Texts out;
        for (const std::string& text : tap.texts()) {
            if (text.rfind("1D7E", 0) == 0 && text.substr(6, 2) == "42") {
                out.push_back(text);
            }
        }
        return out;
    }
};

TEST_F(TerminalBus, GathersLinesPerSenderAndAnswersEachWithOk) {
    Type(terminal, 0x42, {"abcdefgh", "\r"});
    Type(oldTerminal, 0x42, {"ver", "sion\r"});
    Type(terminal, 0x42, {"a\rb\r"});
    Type(terminal, 0x43, {"other\r"});  // to another node
    Type(terminal, 0xFF, {"all\r"});    // to everyone
    Run();
    EXPECT_EQ(device.lines(),
              (std::vector<Line>{{0xF9, "abcdefgh"}, {0xFD, "version"}, {0xF9, "a"}, {0xF9, "b"}}));
    EXPECT_EQ(Answers(),
              (Texts{"1D7EF942#6F 6B 0A 00 00 00 00 00", "1D7EFD42#6F 6B 0A 00 00 00 00 00",
                     "1D7EF942#6F 6B 0A 00 00 00 00 00", "1D7EF942#6F 6B 0A 00 00 00 00 00"}));
    ASSERT_EQ(terminal.messages.size(), 3u);
    EXPECT_EQ(terminal.messages[0].dgn, TerminalNode::kTerminalDgn);
    EXPECT_EQ(terminal.messages[0].destination, 0xF9);
}

// A sender that types for days, or never ends its line, does not make it
// grow: the latest lines are kept, each cut to the longest it keeps.
TEST_F(TerminalBus, KeepsTheLatestLinesAndCutsALineWithoutEnd) {
    const std::size_t typed = TerminalNode::kLinesKept + 10;
    for (std::size_t i = 0; i < typed; ++i) {
        Type(terminal, 0x42, {std::to_string(i) + "\r"});
    }
    std::vector<Line> lines = device.lines();
    ASSERT_EQ(lines.size(), TerminalNode::kLinesKept);
    EXPECT_EQ(lines.front().text, std::to_string(typed - TerminalNode::kLinesKept));
    EXPECT_EQ(lines.back().text, std::to_string(typed - 1));

    const std::size_t pieces = TerminalNode::kLongestLine / 8 + 4;
    Type(oldTerminal, 0x42, std::vector<std::string>(pieces, "xxxxxxxx"));
    Type(oldTerminal, 0x42, {"\r"});
    lines = device.lines();
    EXPECT_EQ(lines.back(), (Line{0xFD, std::string(TerminalNode::kLongestLine, 'x')}));
}

TEST_F(TerminalBus, SaysTextInFramesOfEight) {
    device.Say(0xFD, "hello, world\n");
    Run();
    EXPECT_EQ(Answers(),
              (Texts{"1D7EFD42#68 65 6C 6C 6F 2C 20 77", "1D7EFD42#6F 72 6C 64 0A 00 00 00"}));
    EXPECT_NE(DeviceCatalogue::Find("terminal"), nullptr);
}

}  // namespace
}  // namespace qx::sim
