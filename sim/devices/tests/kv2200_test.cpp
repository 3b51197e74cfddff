// The simulated KV2200 on a segment the test ticks by hand: property
// requests and writes as frame tables, the clone file name, the criteria
// the clock and the reboot.
#include <gtest/gtest.h>

#include <set>
#include <span>

#include "sim/devices/catalogue.h"
#include "sim/devices/kv2200.h"
#include "sim/devices/tests/device_bus.h"

namespace qx::sim {
namespace {

using test::kTool;
using Bytes = std::vector<std::uint8_t>;

// The fixture puts a Kv2200Device on the test segment at its own address, with the chosen setup;
// blank is the default.
struct Kv2200Bus : test::DeviceBus<Kv2200Device> {
    explicit Kv2200Bus(Kv2200Setup setup = Kv2200Setup::kBlank)
        : DeviceBus(Kv2200Device::kAddress, setup) {
        startMs = 50;
    }

    // Sends a proprietary frame (padded with 0xFF) and returns the answers.
    std::vector<Bytes> Exchange(Bytes data) {
        // Short table entries such as {0x02, 0x02} become full frames, with every unlisted byte at
        // 0xFF.
        data.resize(8, 0xFF);
        // Clearing first means only this frame's answers are collected. They are kept only if they
        // are on 0xEF00 and addressed to the tool.
        tool.messages.clear();
        Command(std::move(data));
        std::vector<Bytes> out;
        for (const auto& m : tool.messages) {
            if (m.dgn == 0xEF00 && m.destination == kTool) {
                out.push_back(m.data);
            }
        }
        return out;
    }

    // A write or request and the one answer it brings.
    struct Step {
        const char* what;
        Bytes sent;
        Bytes answer;
    };
    // Each step must draw exactly one answer, and that answer must match byte for byte.
    void ExpectAnswers(std::span<const Step> steps) {
        for (const Step& s : steps) {
            const auto answers = Exchange(s.sent);
            ASSERT_EQ(answers.size(), 1u) << s.what;
            EXPECT_EQ(answers[0], s.answer) << s.what;
        }
    }
};

TEST_F(Kv2200Bus, AnswersRequestsAndAppliesWrites) {
    // In each group a request code is answered with the code two below it and a write code with
    // the code one below it. 0x02, 0x01 writes and 0x02, 0x02 asks, and both are answered as 0x02,
    // 0x00.
    const Step steps[] = {
        {"feature switches, never written", {0x02, 0x02}, {0x02, 0x00, 0, 0, 0, 0, 0, 0}},
        {"one flag written", {0x02, 0x01, 0xFD}, {0x02, 0x00, 0xFD & 0x03, 0, 0, 0, 0, 0}},
        {"a neighbouring flag keeps the first",
         {0x02, 0x01, 0xF7},
         {0x02, 0x00, 0x05, 0, 0, 0, 0, 0}},
        {"a whole byte", {0x02, 0x01, 0xFF, 0x2A}, {0x02, 0x00, 0x05, 0x2A, 0, 0, 0, 0}},
        {"asked again", {0x02, 0x02}, {0x02, 0x00, 0x05, 0x2A, 0, 0, 0, 0}},
        {"a numbered unit", {0x0D, 0x0E, 0x03}, {0x0D, 0x0C, 0x03, 0, 0, 0, 0, 0}},
        {"its write", {0x0D, 0x0D, 0x03, 0x10}, {0x0D, 0x0C, 0x03, 0x10, 0, 0, 0, 0}},
        {"another unit apart", {0x0D, 0x0E, 0x04}, {0x0D, 0x0C, 0x04, 0, 0, 0, 0, 0}},
        {"a write code as request", {0x01, 0x0A}, {0x01, 0x09, 0, 0, 0, 0, 0, 0}},
        {"the legacy power message", {0xA6}, {0xA7, 0, 0, 0, 0, 0, 0, 0}},
        {"the clone stamp's time in whole bytes (01:31)",
         {0x02, 0x10, 0xFF, 0xFF, 0xFF, 0x01, 0x1F},
         {0x02, 0x0F, 0, 0, 0, 0x01, 0x1F, 0}},
        {"and its date bytes beside it (0F 07 03)",
         {0x02, 0x10, 0x0F, 0x07, 0x03},
         {0x02, 0x0F, 0x0F, 0x07, 0x03, 0x01, 0x1F, 0}},
    };
    // The steps run in order and each one's state carries into the next, so "asked again" sees
    // both writes before it.
    ExpectAnswers(steps);
    // Property takes the group, the answer code and the unit, and returns the five bytes after the
    // unit.
    EXPECT_EQ(device.Property({0x0D, 0x0C, 0x03}), (Bytes{0x10, 0, 0, 0, 0}));
    // Nothing answers a frame to another address.
    tool.messages.clear();
    // Address 0x91 is not the module, so the frame draws no answer at all.
    tool.Send(0xEF00, 0x91, {0x02, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, now);
    Run(50);
    EXPECT_TRUE(tool.messages.empty());
}

// A write is stored field by field as its message lays them out, whatever
// bits its value has: a byte, a word or a nibble is taken whole, a field
// of all ones (a byte 0xFF beside a written one) is "no change".
TEST_F(Kv2200Bus, StoresEachWriteByItsPropertyLayout) {
    // Each write has one answer, its property read back. A field is left unchanged only when the
    // whole field is all ones.
    const Step steps[] = {
        {"12.50 V in a word", {0x01, 0x0D, 0xFA, 0x00}, {0x01, 0x0C, 0xFA, 0x00, 0, 0, 0, 0}},
        {"11.00 V", {0x01, 0x0D, 0xDC, 0x00}, {0x01, 0x0C, 0xDC, 0x00, 0, 0, 0, 0}},
        {"instance 63", {0x01, 0x01, 0x3F}, {0x01, 0x00, 0x3F, 0, 0, 0, 0, 0}},
        {"instance 127", {0x01, 0x01, 0x7F}, {0x01, 0x00, 0x7F, 0, 0, 0, 0, 0}},
        {"instance 200", {0x01, 0x01, 0xC8}, {0x01, 0x00, 0xC8, 0, 0, 0, 0, 0}},
        {"a word", {0x01, 0x04, 0xFF, 0xFF, 0x10, 0x01}, {0x01, 0x03, 0, 0, 0x10, 0x01, 0, 0}},
        {"its low byte alone, the high one sent as no change",
         {0x01, 0x04, 0xFF, 0xFF, 0x32, 0xFF},
         {0x01, 0x03, 0, 0, 0x32, 0x01, 0, 0}},
        {"a nibble of 3",
         {0x02, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF3},
         {0x02, 0x00, 0, 0, 0, 0, 0, 0x03}},
        {"the nibble beside it",
         {0x02, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x5F},
         {0x02, 0x00, 0, 0, 0, 0, 0, 0x53}},
        {"a flag of a packed byte",
         {0x01, 0x0A, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFD},
         {0x01, 0x09, 0, 0, 0, 0, 0, 0x01}},
        {"its neighbour",
         {0x01, 0x0A, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF7},
         {0x01, 0x09, 0, 0, 0, 0, 0, 0x05}},
    };
    // The word written as 0xFA, 0x00 is 250 low first. 0x32 with 0xFF above it gives 0x0132. 0xF3
    // sets the low nibble to 3, and then 0x5F sets the high nibble to 5, giving 0x53.
    ExpectAnswers(steps);
}

TEST_F(Kv2200Bus, KeepsTheCloneFileName) {
    // Byte 2 is (length << 5) + offset: five characters at offset 0 here, and three at offset 5 in
    // the next frame.
    const auto written = Exchange({0x02, 0x0D, (5 << 5) + 0, 'C', 'O', 'A', 'C', 'H'});
    Exchange({0x02, 0x0D, (3 << 5) + 5, '1', '.', 'q', 0, 0});
    EXPECT_EQ(device.cloneName(), "COACH1.q");
    const auto answers = Exchange({0x02, 0x0E});
    ASSERT_EQ(answers.size(), 2u);
    // 0xA0 is (5 << 5) + 0 and 0x65 is (3 << 5) + 5, so the name is read back in the pieces it was
    // written in.
    EXPECT_EQ(answers[0], (Bytes{0x02, 0x0C, 0xA0, 'C', 'O', 'A', 'C', 'H'}));
    EXPECT_EQ(answers[1], (Bytes{0x02, 0x0C, 0x65, '1', '.', 'q', 0, 0}));
    // A write is answered with the name's frames. With exactly five characters, one full frame is
    // followed by an empty one.
    EXPECT_EQ(written.size(), 2u) << "a five-character name ends with an empty frame";

    // Seven five-character pieces at offsets 0 to 30 make a 35-character name.
    for (std::uint8_t offset = 0; offset < 35; offset += 5) {
        Exchange(
            {0x02, 0x0D, static_cast<std::uint8_t>((5 << 5) + offset), 'n', 'a', 'm', 'e', 's'});
    }
    const auto longest = Exchange({0x02, 0x0E});
    ASSERT_EQ(longest.size(), 7u) << "35 characters end with their last full frame";
    // 0xBE is (5 << 5) + 30. At this length no empty frame follows the last one.
    EXPECT_EQ(longest.back(), (Bytes{0x02, 0x0C, 0xBE, 'n', 'a', 'm', 'e', 's'}));
}

TEST_F(Kv2200Bus, BroadcastsItsClockEverySecond) {
    Run(2000);
    std::vector<Bytes> clock;
    for (const auto& m : tool.messages) {
        // Filtering on the source keeps the tool's own frames out of the count.
        if (m.dgn == 0x1FFFF && m.source == Kv2200Device::kAddress) {
            clock.push_back(m.data);
        }
    }
    ASSERT_EQ(clock.size(), 2u);
    // Over two seconds the broadcasts read seconds 1 and then 2. The other bytes are the clock the
    // module starts with.
    EXPECT_EQ(clock[0], (Bytes{30, 6, 15, 7, 12, 0, 1, 0xFF}));
    EXPECT_EQ(clock[1], (Bytes{30, 6, 15, 7, 12, 0, 2, 0xFF}));
}

TEST_F(Kv2200Bus, CriteriaTankGeometryAndReboot) {
    tool.Ask(0x1FEFE, Kv2200Device::kAddress, now);
    Run(100);
    int criteria = 0;
    for (const auto& m : tool.messages) {
        criteria += m.dgn == 0x1FEFE ? 1 : 0;
    }
    // A single request for the criteria is answered with 13 frames on 0x1FEFE.
    EXPECT_EQ(criteria, 13);
    // Armed, for criterion 7 with its own type; another type is not criterion 7's.
    tool.Send(0x1FEFD, 0xFF, {0x07, 0xF4, 0xF8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, now);
    tool.Send(0x1FEFD, 0xFF, {0x06, 0xF4, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, now);
    Run(50);
    EXPECT_EQ(device.criterion(7)[1], 0xF4);
    // Criterion 6 was sent a type other than its own. Its byte 1 reads 0xF0, not the 0xF4 sent.
    EXPECT_EQ(device.criterion(6)[1], 0xF0);

    Bytes geometry(19, 0xFF);
    geometry[0] = 1;
    geometry[1] = 4;
    geometry[18] = 9;
    // The geometry frame is all 0xFF except for instance 1, byte 1 set to 4 and the last byte set
    // to 9.
    tool.Send(0x1FFB4, 0xFF, geometry, now);
    tool.messages.clear();
    Run(200);
    // The multi-frame send is given time to finish and its traffic is cleared, so the next Run
    // sees only the answer.
    tool.messages.clear();
    tool.Ask(0x1FFB5, Kv2200Device::kAddress, now);
    Run(300);
    bool seen = false;
    for (const auto& m : tool.messages) {
        if (m.dgn == 0x1FFB5 && m.data.size() == 19 && m.data[0] == 1) {
            EXPECT_EQ(m.data[18], 9);
            seen = true;
        }
    }
    EXPECT_TRUE(seen);

    // The reset frame on 0x17F00 has 0xFD in byte 0. After 1.5 s one reboot has been counted.
    tool.Send(0x17F00, Kv2200Device::kAddress, {0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
              now);
    Run(1500);
    EXPECT_EQ(device.reboots(), 1u);
    EXPECT_NE(DeviceCatalogue::Find("kv2200"), nullptr);
}

// A request without a unit number is answered once per unit; with one, once.
TEST_F(Kv2200Bus, AnswersOncePerUnit) {
    struct Case {
        Bytes request;
        std::size_t answers;
        std::uint8_t firstUnit;
        std::uint8_t lastUnit;
    };
    // Units need not start at 1 or run without gaps: group 0x17 gives 24 answers from unit 0 to
    // unit 92. A third byte asks for one unit only.
    for (const Case& c :
         {Case{{0x05, 0x02}, 12, 1, 12}, Case{{0x05, 0x05}, 60, 1, 60}, Case{{0x05, 0x08}, 8, 1, 8},
          Case{{0x17, 0x05}, 24, 0, 92}, Case{{0x1B, 0x08}, 40, 1, 40}, Case{{0x22, 0x02}, 8, 0, 7},
          Case{{0x19, 0x02}, 2, 1, 2}, Case{{0x05, 0x08, 0x03}, 1, 3, 3}}) {
        const auto answers = Exchange(c.request);
        ASSERT_EQ(answers.size(), c.answers) << int{c.request[1]};
        EXPECT_EQ(answers.front()[2], c.firstUnit);
        EXPECT_EQ(answers.back()[2], c.lastUnit);
        // Each answer's code is the request code minus two.
        EXPECT_EQ(answers.front()[1], c.request[1] - 2);
    }
    // A unit's write changes that unit alone.
    Exchange({0x05, 0x07, 0x02, 0x2E});
    // Unit 2 takes 0x2E while unit 3 keeps 0, so a write reaches only the unit named in byte 2.
    EXPECT_EQ(device.Property({0x05, 0x06, 0x02})[0], 0x2E);
    EXPECT_EQ(device.Property({0x05, 0x06, 0x03})[0], 0x00);
}

struct Kv2200Coach : Kv2200Bus {
    Kv2200Coach() : Kv2200Bus(Kv2200Setup::kCoach) {}
};

// A configured coach: features on, odd values, its standard statuses every
// second, and a command to one of them changes it.
TEST_F(Kv2200Coach, StartsConfiguredAndBroadcastsItsStatus) {
    // The coach setup starts with values other than the blank module's.
    EXPECT_EQ(Exchange({0x02, 0x02}).at(0),
              (Bytes{0x02, 0x00, 0x15, 0x51, 0x45, 0x01, 0x04, 0x11}));
    EXPECT_EQ(Exchange({0x05, 0x08}).at(0)[3], 53) << "output 1 drives a PWM cooling fan";
    const Bytes other = Exchange({0x16, 0x02}).at(0);
    for (std::size_t i = 2; i < other.size(); ++i) {
        // Masking with 0xAA keeps the high bit of each 2-bit group, so a group of 2 or 3 fails the
        // check.
        EXPECT_EQ(other[i] & 0xAA, 0) << "every 2-bit group reads 0 or 1, byte " << i;
    }
    // 1.1 s covers one round of the once-a-second status broadcasts, collected here by DGN.
    Run(1100);
    std::set<std::uint32_t> seen;
    for (const auto& m : tool.messages) {
        if (m.source == Kv2200Device::kAddress) {
            seen.insert(m.dgn);
        }
    }
    for (std::uint32_t dgn : {0x1FF80u, 0x1FFFDu, 0x1FFB7u, 0x1FFB3u, 0x1FEFCu, 0x1FFF4u, 0x1FFE2u,
                              0x1FFBFu, 0x1FF9Cu}) {
        EXPECT_TRUE(seen.contains(dgn)) << std::hex << dgn;
    }
    // Floor heat zone 2: a set point written by command.
    tool.Send(0x1FEFB, 0xFF, {0x02, 0xFF, 0xFF, 0xFF, 0x00, 0x26, 0xFF, 0xFF}, now);
    Run(50);
    // The command to zone 2 on 0x1FEFB changes byte 5 of its status on 0x1FEFC. Zone 3 keeps 0x25.
    EXPECT_EQ(device.Status(0x1FEFC, 2).at(5), 0x26);
    EXPECT_EQ(device.Status(0x1FEFC, 3).at(5), 0x25);
}

// A command to a standard status, a criterion or a tank geometry is stored
// field by field as their rows lay them out, whatever bits its value has:
// a field of all ones is "no change", and a status without an instance
// takes its commands whatever byte 0 holds.
TEST_F(Kv2200Coach, StoresEachCommandByItsStatusLayout) {
    enum class Held { kStatus, kCriterion, kGeometry };
    using Changes = std::vector<std::pair<std::size_t, std::uint8_t>>;
    struct Case {
        const char* what;
        std::uint32_t dgn;
        Bytes frame;
        Held held;
        // A status without an instance is looked up by the byte 0 it held before the command, for
        // example 0x11 for the environment status, which afterwards reads 0x15.
        std::uint8_t key;  // the instance, or for a status without one the byte 0 it began with
        Bytes expected;    // a status: all it holds afterwards
        Changes changed;   // a criterion or geometry: the bytes that change, the rest stay
    };
    // The frame is all 0xFF, and so leaves everything unchanged, except instance 1, byte 1 set to
    // 4, and one low-first word at `at`.
    auto geometry = [](std::size_t at, std::uint8_t low, std::uint8_t high) {
        Bytes frame(19, 0xFF);
        frame[0] = 1;
        frame[1] = 4;
        frame[at] = low;
        frame[at + 1] = high;
        return frame;
    };
    const Case cases[] = {
        {"floor heat set point 0x24FF, its low byte all ones",
         0x1FEFB,
         {0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0x24, 0xFF, 0xFF},
         Held::kStatus,
         2,
         {0x02, 0x11, 0x60, 0x25, 0xFF, 0x24, 0x14, 0xFF},
         {}},
        {"floor heat dead band 63",
         0x1FEFB,
         {0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x3F, 0xFF},
         Held::kStatus,
         2,
         {0x02, 0x11, 0x60, 0x25, 0xFF, 0x24, 0x3F, 0xFF},
         {}},
        {"floor heat mode flag 0",
         0x1FEFB,
         {0x03, 0xFC, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         Held::kStatus,
         3,
         {0x03, 0x10, 0x60, 0x25, 0x80, 0x25, 0x14, 0xFF},
         {}},
        {"water pump off: no instance",
         0x1FFB2,
         {0xFC, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         Held::kStatus,
         0x01,
         {0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         {}},
        {"environment heated",
         0x1FE86,
         {0xF7, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         Held::kStatus,
         0x11,
         {0x15, 0x05, 0x10, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         {}},
        {"environment towing",
         0x1FE86,
         {0xFF, 0xFF, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         Held::kStatus,
         0x11,
         {0x15, 0x05, 0x11, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         {}},
        {"DC disconnect 1 open",
         0x1FECF,
         {0x01, 0xFC, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         Held::kStatus,
         1,
         {0x01, 0x04, 0x04, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         {}},
        {"tank 1 resolution 63",
         0x1FFB6,
         {0x01, 0xFF, 0x3F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         Held::kStatus,
         1,
         {0x01, 0x02, 0x3F, 50, 0x00, 0xC8, 0x00, 0xFF},
         {}},
        {"tank 1 size 0x01FF, its low byte all ones",
         0x1FFB6,
         {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0xFF},
         Held::kStatus,
         1,
         {0x01, 0x02, 0x3F, 50, 0x00, 0xFF, 0x01, 0xFF},
         {}},
        {"load 3 level 63",
         0x1FFBE,
         {0x03, 0xFF, 0x3F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         Held::kStatus,
         3,
         {0x03, 0xFF, 0x3F, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF},
         {}},
        {"load 3 priority 8",
         0x1FFBE,
         {0x03, 0xFF, 0xFF, 0x8F, 0xFF, 0xFF, 0xFF, 0xFF},
         Held::kStatus,
         3,
         {0x03, 0xFF, 0x3F, 0x8D, 0xFF, 0xFF, 0xFF, 0xFF},
         {}},
        {"generator pre-crank 31 s",
         0x1FFD8,
         {0xFF, 0x1F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         Held::kStatus,
         0x01,
         {0x01, 0x1F, 0x14, 0x1E, 0xFF, 0xFF, 0xFF, 0xFF},
         {}},
        {"criterion 1 trigger 12.50 V",
         0x1FEFD,
         {0x01, 0xFC, 0x00, 0xFF, 0xFA, 0x00, 0xFF, 0xFF},
         Held::kCriterion,
         1,
         {},
         {{4, 0xFA}, {5, 0x00}}},
        {"criterion 2 armed",
         0x1FEFD,
         {0x02, 0xF4, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         Held::kCriterion,
         2,
         {},
         {{1, 0xF4}}},
        {"criterion 6 exercise at 07:15",
         0x1FEFD,
         {0x06, 0xFC, 0xF9, 0xFF, 0xFF, 0x07, 0x0F, 0xFF},
         Held::kCriterion,
         6,
         {},
         {{5, 0x07}, {6, 0x0F}}},
        {"tank 1 geometry: the half-full level 25.5 in",
         0x1FFB4,
         geometry(8, 0xFF, 0x00),
         Held::kGeometry,
         1,
         {},
         {{8, 0xFF}, {9, 0x00}}},
    };
    // Statuses are read on the DGN one above the command's, for example 0x1FEFB to 0x1FEFC.
    constexpr std::uint32_t kStatusOf = 1;  // a status's DGN is its command's plus one
    auto held = [&](const Case& c) {
        switch (c.held) {
            case Held::kStatus:
                // A status is read by its DGN and the key. A criterion is copied into Bytes, and a
                // geometry falls through to device.geometry.
                return device.Status(c.dgn + kStatusOf, c.key);
            case Held::kCriterion: {
                const auto criterion = device.criterion(c.key);
                return Bytes(criterion.begin(), criterion.end());
            }
            case Held::kGeometry:
                break;
        }
        return device.geometry(c.key);
    };
    for (const Case& c : cases) {
        Bytes expected = c.expected;
        // For criteria and geometries the expected bytes are the record before the send, with only
        // the listed bytes replaced. This is why they are read before Send.
        if (c.held != Held::kStatus) {
            expected = held(c);
            for (const auto& [at, value] : c.changed) {
                expected.at(at) = value;
            }
        }
        tool.Send(c.dgn, 0xFF, c.frame, now);
        Run(50);
        // Each case starts from the state the previous one left, so the second floor-heat case
        // still sees the first one's 0x24.
        EXPECT_EQ(held(c), expected) << c.what;
    }
}

// Settings that hold a choice or a time of day start as one the program can
// read (odd values would not be), change when written and come back with a
// reboot that resets the module.
TEST_F(Kv2200Coach, HoldsAReadableChoiceOrTimeInEverySetting) {
    struct Case {
        const char* what;
        Bytes request;
        std::size_t at;
        std::uint8_t mask;
        std::uint8_t value;
    };
    const Case cases[] = {
        {"DC source type: DC source status", {0x01, 0x02}, 4, 0xFF, 2},
        {"inverter model: Magnum", {0x01, 0x02}, 5, 0xFF, 4},
        {"CAN 1 speed: 250 kbit/s", {0x02, 0x08}, 2, 0x0F, 1},
        {"input 3 logic: momentary", {0x05, 0x02, 3}, 4, 0x0F, 1},
        {"input 4 logic: latching", {0x05, 0x02, 4}, 4, 0x0F, 0},
        {"action 1 input: 1", {0x05, 0x05, 1}, 3, 0xFF, 1},
        {"action 1 event: quick press", {0x05, 0x05, 1}, 4, 0xFF, 0},
        {"action 1 id: dimmer toggle", {0x05, 0x05, 1}, 5, 0xFF, 2},
        {"action 24 input: 12", {0x05, 0x05, 24}, 3, 0xFF, 12},
        {"action 24 event: long press", {0x05, 0x05, 24}, 4, 0xFF, 1},
        {"action 24 id: dimmer group toggle", {0x05, 0x05, 24}, 5, 0xFF, 5},
        {"action 60 input: no action", {0x05, 0x05, 60}, 3, 0xFF, 0},
        {"awning safety lock: park brake", {0x05, 0x08, 3}, 6, 0xFF, 1},
        {"load 1 type: general purpose", {0x0D, 0x0E, 1}, 7, 0x1F, 0},
        {"load 15 type: lighting", {0x0D, 0x0E, 15}, 7, 0x1F, 4},
        {"pump implementation: internal", {0x15, 0x02}, 4, 0xFF, 0},
        {"valve implementation: internal", {0x16, 0x05}, 2, 0xFF, 0},
        {"floor heat schedule 3 begins at 18:00", {0x18, 0x08}, 2, 0xFF, 18},
        {"floor heat schedule 4 begins at 21:30", {0x18, 0x08}, 5, 0xFF, 30},
        {"current sensor 1 type: CUR110", {0x1F, 0x02, 0}, 3, 0xFF, 1},
        {"current sensor 3 type: CUR310", {0x1F, 0x02, 2}, 3, 0xFF, 3},
    };
    // Each case masks one field of a single answer and compares it with the value that setting
    // must start from.
    for (const Case& c : cases) {
        const auto answers = Exchange(c.request);
        ASSERT_EQ(answers.size(), 1u) << c.what;
        EXPECT_EQ(answers[0][c.at] & c.mask, c.value) << c.what;
    }
    // Criteria 6 (exercise, from 6:30) and 11 to 13 (quiet time, 22:00 to
    // 7:00); the generator demand's quiet time is the same.
    EXPECT_EQ(device.criterion(6)[5], 6);
    // Criterion 6 starts at 6:30, with the hour in byte 5 and the minute in byte 6.
    EXPECT_EQ(device.criterion(6)[6], 30);
    for (std::uint8_t n : {11, 12, 13}) {
        const auto criterion = device.criterion(n);
        // Bytes 4 to 7 hold the quiet time as hour and minute pairs: 22:00 to 7:00.
        EXPECT_EQ((Bytes{criterion.begin() + 4, criterion.end()}), (Bytes{22, 0, 7, 0})) << int{n};
    }
    // The generator demand status, instance 0x10, holds the same four bytes at positions 2 to 5.
    const Bytes demand = device.Status(0x1FF80, 0x10);
    EXPECT_EQ((Bytes{demand.begin() + 2, demand.begin() + 6}), (Bytes{22, 0, 7, 0}));
    EXPECT_EQ(device.Status(0x1FFE2, 5).at(1) & 0x0F, 1) << "the fan's thermostat cools";

    // Written, then back to the coach's choice with a resetting reboot.
    Exchange({0x05, 0x04, 24, 0x07, 0x03, 0x09});
    Exchange({0x18, 0x07, 0x10, 0x2D});
    EXPECT_EQ(device.Property({0x05, 0x03, 24}).at(0), 7);
    EXPECT_EQ(device.Property({0x05, 0x03, 24}).at(1), 3);
    EXPECT_EQ(device.Property({0x05, 0x03, 24}).at(2), 9);
    EXPECT_EQ(device.Property({0x18, 0x06}).at(0), 0x10);
    EXPECT_EQ(device.Property({0x18, 0x06}).at(1), 0x2D);
    // Only a resetting reboot brings back the coach's values. A plain reboot keeps what was
    // written.
    device.Reboot(200, DeviceModel::kResetSettings);
    Run(1000);
    EXPECT_EQ(Exchange({0x05, 0x05, 24}).at(0)[3], 12);
    // The schedule hour written as 0x10 is back at 18 after the reset.
    EXPECT_EQ(Exchange({0x18, 0x08}).at(0)[2], 18);
}

}  // namespace
}  // namespace qx::sim
