// The device-model base through the probe device, on a segment the test
// ticks by hand: identification as the hub asks for it, requests and
// commands, and every way it misbehaves on demand.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/devices/catalogue.h"
#include "sim/devices/probe.h"
#include "sim/misbehaviour.h"
#include "sim/tests/sim_test.h"
#include "sim/vehicle.h"

namespace qx::sim {
namespace {

using test::Recorder;
using Texts = std::vector<std::string>;

using test::kTool;

// The probe sits at 0x60, the tool stands for the hub, and the tap records every frame on the bus;
// tests move `now` only through Run or their own ticks.
struct ModelBus : ::testing::Test {
    Segment segment;
    Recorder tap;
    test::Listener tool{kTool};  // the hub's side
    ProbeDevice probe{0x60};
    std::uint64_t now = 0;

    void SetUp() override {
        probe.SetDmRvPeriodMs(0);  // only when asked, so the frames are the answers alone
        segment.Attach(tap);
        segment.Attach(tool);
        segment.Attach(probe);
    }
    // Runs the segment for `ms` in 5 ms ticks, as the runner does.
    void Run(unsigned ms) {
        // Example: Run(12) from 0 ticks at 0, 5 and 10 and leaves `now` at 15, so time ends on the
        // next multiple of five at or past the end.
        for (const std::uint64_t end = now + ms; now < end; now += 5) {
            segment.Tick(now);
        }
    }
    // Clearing the tap first limits the texts to these `ms`, which still include a request or
    // command the tool sent just before the call.
    Texts Heard(unsigned ms = 100) {
        tap.Clear();
        Run(ms);
        return tap.texts();
    }
    // Joins the data of the last message the tool heard, so a multi-packet transfer it reassembled
    // can be compared with the product id; empty when it heard nothing.
    std::string LastText() const {
        return tool.messages.empty() ? std::string()
                                     : std::string(tool.messages.back().data.begin(),
                                                   tool.messages.back().data.end());
    }
};

TEST_F(ModelBus, IdentifiesItselfAsTheHubAsks) {
    // A frame as the tap writes it: the identifier, '#', then the data bytes in hex.
    const std::string claim = "18EEFF60#60 00 C1 FF 00 60 00 80";
    struct Row {
        const char* what;
        std::uint32_t dgn;
        std::uint8_t to;
        bool directed;
        Texts firstFrames;  // after the request itself
    } rows[] = {
        {"product identification, to all",
         j1939::kDgnProductId,
         0xFF,
         false,
         {"18ECFF60#20 19 00 04 FF EB FE 00"}},
        {"product identification, to it",
         j1939::kDgnProductId,
         0x60,
         false,
         {"18ECFF60#20 19 00 04 FF EB FE 00"}},
        {"product identification, directed",
         j1939::kDgnProductId,
         0x60,
         true,
         {"18ECF960#10 19 00 04 FF EB FE 00"}},
        {"address claim", j1939::kDgnAddressClaim, 0x60, false, {claim}},
        {"DM-RV, to all", j1939::kDgnDmRv, 0xFF, false, {"19FECA60#05 60 FF FF FF FF FF FF"}},
        {"another device's", j1939::kDgnProductId, 0x61, false, {}},
    };
    // Each row sets directed answers, sends one request and compares only the first frames after
    // it; the row for 0x61 expects nothing, because the resize cuts what is heard to no frames.
    for (const Row& row : rows) {
        probe.SetDirectedAnswers(row.directed);
        tool.messages.clear();
        tap.Clear();
        tool.Ask(row.dgn, row.to, now);
        Run(200);
        Texts heard = tap.texts();
        ASSERT_FALSE(heard.empty());
        heard.erase(heard.begin());  // the request
        // Cutting to the row's length compares the start of the transfer only, leaving out the
        // data packets after it.
        heard.resize(std::min(heard.size(), row.firstFrames.size()));
        EXPECT_EQ(heard, row.firstFrames) << row.what;
        if (row.dgn == j1939::kDgnProductId && !row.firstFrames.empty()) {
            EXPECT_EQ(LastText(), ProbeDevice::kProductId) << row.what << ": reassembled";
        }
    }
    // Every request is on record, answered or not.
    const std::vector<Message> requests = probe.ReceivedOf(j1939::kDgnRequest);
    // The request to 0x61 is not the probe's and is not recorded, so the six rows leave five, in
    // the order they were sent.
    ASSERT_EQ(requests.size(), std::size(rows) - 1);
    EXPECT_EQ(requests[0].destination, 0xFF);
    EXPECT_EQ(requests[1].destination, 0x60);
    EXPECT_EQ(requests[1].source, kTool);
    // The request data is the requested DGN in three bytes, low byte first.
    EXPECT_EQ(requests[1].data, (std::vector<std::uint8_t>{0xEB, 0xFE, 0x00}));
}

TEST_F(ModelBus, DmRvCarriesTheDefaultAddressAndComesEverySecond) {
    // The probe at 0x65 reports that address as its default, and the plain model, built at 0x70
    // with default 0x6F, reports 0x6F after its status byte 0x0A; in 1005 ms each sends twice, at
    // the first tick and a second later.
    ProbeDevice moved(0x65);
    DeviceModel plain(0x70, "SIMCO*PLAIN*P1*1*", 0x6F);
    segment.Attach(moved);
    segment.Attach(plain);
    plain.SetDmRvStatus(0x0A);
    Texts heard = Heard(1005);
    EXPECT_EQ(heard,
              (Texts{"19FECA65#05 65 FF FF FF FF FF FF", "19FECA70#0A 6F FF FF FF FF FF FF",
                     "19FECA65#05 65 FF FF FF FF FF FF", "19FECA70#0A 6F FF FF FF FF FF FF"}));
    EXPECT_EQ(plain.defaultAddress(), 0x6F);
}

TEST_F(ModelBus, AnswersItsOwnRequestsAndCommands) {
    tool.Ask(ProbeDevice::kStatusDgn, 0xFF, now);
    // The request names the status DGN low byte first, and the probe broadcasts its eight starting
    // status bytes.
    EXPECT_EQ(Heard(), (Texts{"18EAFFF9#00 FF 01", "19FF0060#00 01 02 03 04 05 06 07"}));

    // A long status goes to the requester alone when it asked alone.
    std::vector<std::uint8_t> status(20);
    for (std::size_t i = 0; i < status.size(); ++i) {
        status[i] = static_cast<std::uint8_t>(i);
    }
    probe.SetStatus(status);
    probe.SetDirectedAnswers(true);
    tool.messages.clear();
    tool.Ask(ProbeDevice::kStatusDgn, 0x60, now);
    Run(200);
    // Twenty bytes need the transport, yet the tool hears one reassembled message, addressed to
    // itself alone.
    ASSERT_EQ(tool.messages.size(), 1u);
    EXPECT_EQ(tool.messages[0].destination, kTool);
    EXPECT_EQ(tool.messages[0].data, status);

    // A request it has no answer for stays unanswered.
    tool.Ask(0x1FE00, 0x60, now);
    // Only the tool's own request reaches the bus.
    EXPECT_EQ(Heard(), Texts{"18EA60F9#00 FE 01"});

    // Commands: short, long (through the transport), and one for another device.
    tool.messages.clear();
    tool.Send(ProbeDevice::kCommandDgn, 0x60, {0x11, 0x22}, now);
    // The probe's reply goes back to the tool and carries the command's first byte after AC.
    EXPECT_EQ(Heard(), (Texts{"19EF60F9#11 22", "19EFF960#AC 11"}));
    tool.Send(ProbeDevice::kCommandDgn, 0x60, status, now);
    Run(200);
    EXPECT_EQ(probe.lastCommand(), status);
    // A command for 0x61 changes neither the last command nor the record of what the probe
    // received.
    tool.Send(ProbeDevice::kCommandDgn, 0x61, {0x33}, now);
    Run(100);
    EXPECT_EQ(probe.lastCommand(), status);
    const std::vector<Message> commands = probe.ReceivedOf(ProbeDevice::kCommandDgn);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].data, (std::vector<std::uint8_t>{0x11, 0x22}));
    EXPECT_EQ(commands[1].data, status);
    probe.ClearReceived();
    EXPECT_TRUE(probe.received().empty());
}

// A vehicle left running keeps its size: what a device was sent is kept
// for its last steps only, the latest of it in order.
TEST_F(ModelBus, KeepsOnlyTheLatestOfWhatItWasSentHoweverLongItRuns) {
    const std::size_t kept = DeviceModel::kReceivedKept;
    // The index, low byte first, so each index up to 65535 gives a different command.
    const auto command = [](std::size_t i) {
        return std::vector<std::uint8_t>{static_cast<std::uint8_t>(i),
                                         static_cast<std::uint8_t>(i >> 8)};
    };
    // Example: with kReceivedKept equal to k, 3k+5 commands go out, and only those numbered 2k+5
    // through 3k+4 remain, oldest first.
    const std::size_t sent = 3 * kept + 5;
    for (std::size_t i = 0; i < sent; ++i) {
        tool.Send(ProbeDevice::kCommandDgn, 0x60, command(i), now);
        Run(10);
    }
    const std::vector<Message> received = probe.received();
    ASSERT_EQ(received.size(), kept);
    EXPECT_EQ(received.front().data, command(sent - kept));
    EXPECT_EQ(received.back().data, command(sent - 1));
    EXPECT_EQ(probe.ReceivedOf(ProbeDevice::kCommandDgn).size(), kept);
}

TEST_F(ModelBus, ASilentDeviceNeitherHearsNorAnswers) {
    probe.SetDmRvPeriodMs(1000);
    probe.SetSilent(true);
    tool.Ask(j1939::kDgnProductId, 0x60, now);
    tool.Send(ProbeDevice::kCommandDgn, 0x60, {0x11}, now);
    // In 1.5 s only the tool's two frames are heard: no answers, and no DM-RV despite its
    // one-second period.
    EXPECT_EQ(Heard(1500), (Texts{"18EA60F9#EB FE 00", "19EF60F9#11"}));
    EXPECT_TRUE(probe.received().empty());
    EXPECT_TRUE(probe.silent());

    // A transfer it was sending when it fell silent is gone for good.
    probe.SetSilent(false);
    Run(5);
    // Thirty bytes need a broadcast transfer of several packets, so one is under way when the
    // probe falls silent.
    probe.SetStatus(std::vector<std::uint8_t>(30, 0xAB));
    tool.Ask(ProbeDevice::kStatusDgn, 0xFF, now);
    segment.Tick(now);  // request and announce, no data packet yet
    now += 1;
    probe.SetSilent(true);
    const Texts heard = Heard(300);
    for (const std::string& text : heard) {
        // No data packet of the probe's broadcast transfer may follow.
        EXPECT_FALSE(text.starts_with("18EBFF60")) << text;
    }
    probe.SetSilent(false);
    tool.Ask(j1939::kDgnAddressClaim, 0x60, now);
    EXPECT_EQ(Heard(10), (Texts{"18EA60F9#00 EE 00", "18EEFF60#60 00 C1 FF 00 60 00 80"}))
        << "back on the bus; nothing left over";
}

TEST_F(ModelBus, RebootGoesQuietThenAnnouncesItself) {
    probe.Post({ProbeDevice::kStatusDgn, 6, 0, 0xFF, {0x01}});  // lost with the power
    // Down for 500 ms and silent at once.
    probe.Reboot(500);
    EXPECT_TRUE(probe.silent());
    tool.Ask(j1939::kDgnAddressClaim, 0x60, now);
    // For the first 495 ms only the request is heard, and the reboot is not counted yet.
    EXPECT_EQ(Heard(495), Texts{"18EA60F9#00 EE 00"});
    EXPECT_EQ(probe.reboots(), 0u);
    // Once back, it sends its address claim, its product id announce and its DM-RV, in that order.
    const Texts back = Heard(100);
    ASSERT_GE(back.size(), 3u);
    EXPECT_EQ(back[0], "18EEFF60#60 00 C1 FF 00 60 00 80");
    EXPECT_EQ(back[1], "18ECFF60#20 19 00 04 FF EB FE 00");
    EXPECT_EQ(back[2], "19FECA60#05 60 FF FF FF FF FF FF");
    EXPECT_EQ(probe.reboots(), 1u);
    EXPECT_FALSE(probe.silent());
    for (const std::string& text : back) {
        EXPECT_FALSE(text.starts_with("19FF0060")) << "the posted status was lost";
    }
    // It answers again.
    tool.Ask(j1939::kDgnAddressClaim, 0x60, now);
    // The request and the probe's address claim.
    EXPECT_EQ(Heard(10).size(), 2u);
}

TEST_F(ModelBus, FallsSilentAfterTheFramesAllowedAndResumes) {
    // Product identification to all: an announce and four data packets.
    struct Row {
        unsigned allowed;
        std::size_t heard;
        bool silentAfter;
    } rows[] = {{0, 0, true}, {1, 1, true}, {3, 3, true}, {5, 5, true}, {9, 5, false}};
    for (const Row& row : rows) {
        probe.SetSilent(false);
        Run(10);
        probe.SilentAfter(row.allowed);
        tool.Ask(j1939::kDgnProductId, 0xFF, now);
        std::size_t fromProbe = 0;
        for (const std::string& text : Heard(300)) {
            // Characters 6 and 7 of a text are the identifier's low byte, the sender's address.
            fromProbe += text.substr(6, 2) == "60" ? 1 : 0;
        }
        EXPECT_EQ(fromProbe, row.heard) << row.allowed;
        EXPECT_EQ(probe.silent(), row.silentAfter) << row.allowed;
    }
    // Resumed, it answers in full again, and nothing of before is left.
    probe.SetSilent(false);
    tool.messages.clear();
    tool.Ask(j1939::kDgnProductId, 0xFF, now);
    Run(300);
    EXPECT_EQ(LastText(), ProbeDevice::kProductId);
}

TEST_F(ModelBus, RefusedWritesAreNotAppliedAndDrawTheDevicesNak) {
    constexpr std::uint32_t kOther = 0x1FEDB;
    struct Row {
        const char* what;
        std::uint32_t dgn;
        std::vector<std::uint8_t> leading;
        std::optional<std::uint8_t> code;        // of the rule
        std::optional<std::uint8_t> deviceCode;  // the device's
        std::vector<std::uint8_t> command;       // to the probe on 0x1EF00
        Texts answer;
    } rows[] = {
        {"every write",
         DeviceModel::kAnyDgn,
         {},
         {},
         DeviceModel::kAckNak,
         {0x11, 0x22},
         {"18E8F960#01 FF FF FF F9 60 EF 01"}},
        {"its DGN and first byte, own code",
         ProbeDevice::kCommandDgn,
         {0x02},
         DeviceModel::kAckSecurity,
         DeviceModel::kAckNak,
         {0x02, 0x01},
         {"18E8F960#06 FF FF FF F9 60 EF 01"}},
        {"the DGN as on the bus",
         0x1EF60,
         {},
         {},
         DeviceModel::kAckConditions,
         {0x02},
         {"18E8F960#03 FF FF FF F9 60 EF 01"}},
        {"another first byte is taken",
         ProbeDevice::kCommandDgn,
         {0x02},
         {},
         1,
         {0x03},
         {"19EFF960#AC 03"}},
        {"another DGN's rule", kOther, {}, {}, 1, {0x04}, {"19EFF960#AC 04"}},
        {"a protocol without acknowledgement", DeviceModel::kAnyDgn, {}, {}, {}, {0x05}, {}},
    };
    // Each row starts with writes accepted, then sets the device's code and one rule; an accepted
    // 0x77 first fixes what the last command was before the command under test.
    for (const Row& row : rows) {
        probe.AcceptWrites();
        probe.SetRefusalCode(row.deviceCode);
        probe.RefuseWrites(row.dgn, row.leading, row.code);
        tool.Send(ProbeDevice::kCommandDgn, 0x60, {0x77}, now);  // before: accepted or not
        Run(20);
        const std::vector<std::uint8_t> before = probe.lastCommand();
        const unsigned refusedBefore = probe.refusedWrites();
        tool.Send(ProbeDevice::kCommandDgn, 0x60, row.command, now);
        Texts heard = Heard(50);
        heard.erase(heard.begin());  // the command itself
        EXPECT_EQ(heard, row.answer) << row.what;
        // An empty answer counts as refused too: with neither the rule nor the device giving a
        // code, the probe refuses without a word. Where the rule gives its own code, that code
        // replaces the device's in the negative acknowledgement.
        const bool refused = row.answer.empty() || row.answer[0].starts_with("18E8");
        EXPECT_EQ(probe.lastCommand(), refused ? before : row.command) << row.what;
        EXPECT_EQ(probe.refusedWrites() - refusedBefore, refused ? 1u : 0u) << row.what;
    }
    // Requests are no writes: answered while every write is refused.
    tool.Ask(ProbeDevice::kStatusDgn, 0x60, now);
    EXPECT_EQ(Heard(), (Texts{"18EA60F9#00 FF 01", "19FF0060#00 01 02 03 04 05 06 07"}));
    probe.AcceptWrites();
    tool.Send(ProbeDevice::kCommandDgn, 0x60, {0x06}, now);
    Run(20);
    EXPECT_EQ(probe.lastCommand(), std::vector<std::uint8_t>{0x06});
}

TEST_F(ModelBus, DelayedAnswersLeaveLateWithoutHoldingUpTheBus) {
    // A second probe with no delay shows the bus keeps moving while 0x60 holds its answer.
    ProbeDevice prompt(0x65);
    prompt.SetDmRvPeriodMs(0);
    segment.Attach(prompt);
    // When each device's first frame after a request at 0 ms is heard.
    const auto firstFrames = [&](unsigned delayMs, bool command) {
        probe.SetAnswerDelayMs(delayMs);
        Run(10);
        tap.Clear();
        const std::uint64_t start = now;
        if (command) {
            tool.Send(ProbeDevice::kCommandDgn, 0x60, {0x01}, now);
            tool.Send(ProbeDevice::kCommandDgn, 0x65, {0x01}, now);
        } else {
            tool.Ask(ProbeDevice::kStatusDgn, 0xFF, now);
        }
        std::map<std::string, std::uint64_t> first;
        for (; now < start + 1000; now += 5) {
            segment.Tick(now);
            for (const std::string& text : tap.texts()) {
                const std::string source = text.substr(6, 2);
                // Frames from F9 are the tool's own.
                if (source != "F9" && !first.count(source)) {
                    first[source] = now - start;
                }
            }
        }
        return std::make_pair(first["60"], first["65"]);
    };
    struct Row {
        unsigned delayMs;
        bool command;
    } rows[] = {{0, false}, {40, false}, {300, false}, {300, true}};
    for (const Row& row : rows) {
        const auto [slow, quick] = firstFrames(row.delayMs, row.command);
        // The delayed answer leaves no sooner than its delay and at most two ticks after it, while
        // the other probe answers within one tick.
        EXPECT_GE(slow, row.delayMs) << row.delayMs;
        EXPECT_LE(slow, row.delayMs + 10) << row.delayMs;
        EXPECT_LE(quick, 5u) << row.delayMs;
    }
    // A reboot forgets what was waiting.
    probe.SetAnswerDelayMs(100);
    tool.Send(ProbeDevice::kCommandDgn, 0x60, {0x09}, now);
    Run(10);
    // Rebooting inside the 100 ms delay drops the command that was waiting, so it is never taken.
    probe.Reboot(20);
    Run(300);
    EXPECT_NE(probe.lastCommand(), std::vector<std::uint8_t>{0x09});
}

TEST_F(ModelBus, SeededLossDropsTheSameFramesEachTime) {
    // One DM-RV a tick: which of 200 get through.
    const auto pattern = [&](double fraction, std::uint32_t seed) {
        probe.SetLoss(fraction, seed);
        probe.SetDmRvPeriodMs(5);
        std::string through;
        for (int i = 0; i < 200; ++i) {
            tap.Clear();
            segment.Tick(now);
            now += 5;
            through += tap.frames().empty() ? '.' : 'x';
        }
        // Back to no loss and no periodic DM-RV, so every call starts from the same state.
        probe.SetDmRvPeriodMs(0);
        probe.SetLoss(0);
        Run(10);
        return through;
    };
    struct Row {
        double fraction;
        std::uint32_t seed;
        std::size_t fewest, most;
    } rows[] = {{0, 1, 200, 200}, {1, 1, 0, 0}, {0.5, 7, 70, 130}, {0.1, 7, 165, 195}};
    for (const Row& row : rows) {
        const unsigned lostBefore = probe.framesLost();
        const std::string first = pattern(row.fraction, row.seed);
        const auto through = static_cast<std::size_t>(std::count(first.begin(), first.end(), 'x'));
        EXPECT_GE(through, row.fewest) << row.fraction;
        EXPECT_LE(through, row.most) << row.fraction;
        // Every frame dropped is counted as lost.
        EXPECT_EQ(probe.framesLost() - lostBefore, 200 - through) << row.fraction;
        // The same fraction and seed repeat the pattern exactly.
        EXPECT_EQ(pattern(row.fraction, row.seed), first) << "repeatable " << row.fraction;
    }
    EXPECT_NE(pattern(0.5, 7), pattern(0.5, 8));
}

TEST_F(ModelBus, RebootKeepsOrResetsItsSettings) {
    struct Row {
        DeviceModel::RebootSettings settings;
        Texts status;
    } rows[] = {
        {DeviceModel::kKeepSettings, {"19FF0060#AA BB"}},
        {DeviceModel::kResetSettings, {"19FF0060#00 01 02 03 04 05 06 07"}},
    };
    for (const Row& row : rows) {
        probe.SetStatus({0xAA, 0xBB});
        const unsigned reboots = probe.reboots();
        // The status set before the reboot is still there with kKeepSettings, and is back to the
        // probe's 00 to 07 with kResetSettings.
        probe.Reboot(300, row.settings);
        Run(400);
        ASSERT_EQ(probe.reboots(), reboots + 1);
        tool.Ask(ProbeDevice::kStatusDgn, 0xFF, now);
        Texts heard = Heard(20);
        heard.erase(heard.begin());
        EXPECT_EQ(heard, row.status) << row.settings;
    }
}

TEST_F(ModelBus, ADeviceThatStaysDownAfterItsRebootIsSilentUntilResumed) {
    // The reboot completes and is counted, yet the probe stays silent until SetSilent(false).
    probe.StayDownAfterNextReboot();
    probe.Reboot(300);
    Run(400);
    EXPECT_EQ(probe.reboots(), 1u);
    EXPECT_TRUE(probe.silent());
    tool.Ask(ProbeDevice::kStatusDgn, 0xFF, now);
    EXPECT_EQ(Heard(20).size(), 1u);  // the request alone
    probe.SetSilent(false);
    tool.Ask(ProbeDevice::kStatusDgn, 0xFF, now);
    EXPECT_GT(Heard(20).size(), 1u);
}

TEST_F(ModelBus, RawFieldsOverrideWhatItReports) {
    using MessageField = DeviceModel::MessageField;
    constexpr std::uint32_t kStatus = ProbeDevice::kStatusDgn;
    struct Row {
        const char* what;
        MessageField field;
        std::uint32_t raw;
        std::string status;
    } rows[] = {
        {"no data, a byte",
         {kStatus, {}, 2, 0, 8},
         DeviceModel::NoData(8),
         "00 01 FF 03 04 05 06 07"},
        {"error, a byte", {kStatus, {}, 2, 0, 8}, DeviceModel::Error(8), "00 01 FE 03 04 05 06 07"},
        {"error, two bits",
         {kStatus, {}, 1, 2, 2},
         DeviceModel::Error(2),
         "00 09 02 03 04 05 06 07"},
        {"odd, sixteen bits", {kStatus, {}, 3, 0, 16}, 0x1235, "00 01 02 35 12 05 06 07"},
        {"no data, sixteen bits",
         {kStatus, {}, 6, 0, 16},
         DeviceModel::NoData(16),
         "00 01 02 03 04 05 FF FF"},
        {"its first byte matches",
         {kStatus, {0x00, 0x01}, 7, 4, 4},
         0x9,
         "00 01 02 03 04 05 06 97"},
        {"another first byte", {kStatus, {0x05}, 7, 0, 8}, 0x00, "00 01 02 03 04 05 06 07"},
        {"another DGN", {0x1FEDA, {}, 0, 0, 8}, 0x00, "00 01 02 03 04 05 06 07"},
    };
    // Examples of a field (DGN, leading bytes, byte, bit offset, bit count): Error(2), which is 2,
    // at bit 2 of byte 1 turns 0x01 into 0x09; 0x1235 over 16 bits from byte 3 writes 35 then 12;
    // 0x9 in the high nibble of byte 7 turns 0x07 into 0x97, but only while the status starts 00
    // 01.
    for (const Row& row : rows) {
        probe.ClearRaw();
        probe.SetRaw(row.field, row.raw);
        tool.Ask(kStatus, 0xFF, now);
        Texts heard = Heard(20);
        ASSERT_EQ(heard.size(), 2u) << row.what;
        EXPECT_EQ(heard[1], "19FF0060#" + row.status) << row.what;
    }
    probe.ClearRaw();
    tool.Ask(kStatus, 0xFF, now);
    EXPECT_EQ(Heard(20).back(), "19FF0060#00 01 02 03 04 05 06 07");
    // NoData(n) is n bits of ones, and Error(n) is the same less one: Error(4) is 0xE and Error(8)
    // is 0xFE.
    EXPECT_EQ(DeviceModel::NoData(32), 0xFFFFFFFFu);
    EXPECT_EQ(DeviceModel::Error(4), 0xEu);
}

TEST_F(ModelBus, PostedMessagesLeaveAtTheNextTick) {
    // Sent at the next tick with priority 3 and the given destination, as the identifier shows.
    probe.Post({ProbeDevice::kCommandDgn, 3, 0x42, kTool, {0x01, 0x02}});
    EXPECT_EQ(Heard(5), Texts{"0DEFF960#01 02"});
}

TEST(DeviceModelBytes, CommandFieldsOfAllOnesKeepWhatIsThere) {
    const struct {
        std::uint8_t old, command;
        unsigned bits;
        std::uint8_t after;
    } cases[] = {
        {0x00, 0xFF, 2, 0x00},  // nothing to change
        {0x00, 0xFD, 2, 0x01},  // the lowest flag alone
        {0xA5, 0x7F, 2, 0x65},  // the highest flag alone, to 01
        {0xFF, 0x00, 2, 0x00},  // every flag
        {0x12, 0xF7, 4, 0x17},  // the low nibble alone
        {0x12, 0x3F, 4, 0x32},  // the high nibble alone
        {0x12, 0xFF, 4, 0x12},
    };
    // Each field of `bits` width that is all ones in the command keeps the old field. Example:
    // 0x7F over 2-bit fields is 01 11 11 11, so only the top field of 0xA5 changes, from 10 to 01,
    // which gives 0x65.
    for (const auto& c : cases) {
        EXPECT_EQ(DeviceModel::TakeFields(c.old, c.command, c.bits), c.after)
            << int(c.old) << " " << int(c.command) << " " << c.bits;
    }
    EXPECT_EQ(DeviceModel::ByteAt({0x12, 0x34}, 1), 0x34);
    EXPECT_EQ(DeviceModel::ByteAt({0x12, 0x34}, 2), 0xFF) << "past the end reads as no change";
}

TEST(DeviceCatalogue, FindsTheProbeAndRefusesASecondOfTheName) {
    // Find looks a device up by name, make builds it at any address given, and Add refuses a name
    // the catalogue already has.
    const DeviceEntry* probe = DeviceCatalogue::Find("probe");
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->defaultAddress, ProbeDevice::kAddress);
    const std::unique_ptr<DeviceModel> made = probe->make(0x66);
    EXPECT_EQ(made->address(), 0x66);
    EXPECT_EQ(DeviceCatalogue::Find("nothing"), nullptr);
    EXPECT_FALSE(DeviceCatalogue::Add({"probe", 0x10, "a second", nullptr}));
}

// The module of each program at RV-C's slowest pace, as the status command
// sets it: nothing it sends unasked, its DM-RV included, comes more often
// than every 5 s; at "every 5s" its statuses still come, on change only
// its DM-RV does.
TEST(DeviceCatalogue, EachProgramsModuleKeepsTheSlowestPaceItIsGiven) {
    const struct Row {
        const char* device;
        const char* pace;
        bool statuses;  // whether anything besides its DM-RV is heard
    } rows[] = {
        {"kv2200", "every 5s", true},    {"kv2200", "onchange", false},
        {"fan", "every 5s", true},       {"fan", "onchange", false},
        {"px300", "every 5s", true},     {"px300", "onchange", false},
        {"kv214", "every 5s", true},     {"kv214", "onchange", false},
        {"terminal", "every 5s", false}, {"terminal", "onchange", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.device) + " " + row.pace);
        const DeviceEntry* entry = DeviceCatalogue::Find(row.device);
        ASSERT_NE(entry, nullptr);
        Segment segment;
        Recorder tap;
        segment.Attach(tap);
        const std::unique_ptr<DeviceModel> device = entry->make(entry->defaultAddress);
        segment.Attach(*device);
        const MisbehaviourResult paced =
            ApplyMisbehaviour("status " + std::to_string(entry->defaultAddress) + " " + row.pace,
                              [&](std::uint8_t) { return device.get(); });
        ASSERT_TRUE(paced.ok) << paced.message;
        std::uint64_t now = 0;
        // The first second is left out of the bursts, since it holds what the device says at
        // power-up.
        for (; now < 1000; now += 5) {
            segment.Tick(now);  // what it says at power-up
        }
        tap.Clear();
        // Each message (DGN and destination) in bursts: a frame more than
        // a second after the one before starts the next.
        std::map<std::uint32_t, std::vector<std::uint64_t>> bursts;
        std::map<std::uint32_t, std::uint64_t> last;
        bool others = false;
        for (std::size_t seen = 0; now < 31000; now += 5) {
            segment.Tick(now);
            const std::vector<CanFrame> frames = tap.frames();
            for (; seen < frames.size(); ++seen) {
                // Only frames whose low identifier byte, the source, is the device's own address.
                if ((frames[seen].id & 0xFF) != entry->defaultAddress) {
                    continue;
                }
                // Identifier bits 8 to 25 are kept, so a DGN aimed at one destination counts apart
                // from the same DGN aimed at another.
                const std::uint32_t dgn = (frames[seen].id >> 8) & 0x3FFFF;
                others = others || dgn != j1939::kDgnDmRv;
                const auto before = last.find(dgn);
                // Example: frames at 6000 and 6005 fall in one burst, and a frame at 11005 starts
                // the next.
                if (before == last.end() || now - before->second > 1000) {
                    bursts[dgn].push_back(now);
                }
                last[dgn] = now;
            }
        }
        // Only the terminal sends nothing but its DM-RV, at either pace.
        EXPECT_EQ(others, row.statuses);
        ASSERT_EQ(bursts.count(j1939::kDgnDmRv), 1u) << "its DM-RV is still heard";
        for (const auto& [dgn, starts] : bursts) {
            // Thirty seconds at one burst every 5 s must show at least five bursts for each DGN,
            // each starting 5 s or more after the one before.
            EXPECT_GE(starts.size(), 5u) << std::hex << dgn;
            for (std::size_t i = 1; i < starts.size(); ++i) {
                EXPECT_GE(starts[i] - starts[i - 1], 5000u)
                    << std::hex << dgn << " at " << std::dec << starts[i];
            }
        }
    }
}

TEST(VehicleModels, AddedModelsJoinTheVehicle) {
    Segment segment;
    Recorder tap;
    segment.Attach(tap);
    {
        Vehicle vehicle(segment);
        ProbeDevice& probe = vehicle.Add(std::make_unique<ProbeDevice>());
        EXPECT_EQ(vehicle.addresses(), (std::vector<std::uint8_t>{0x41, 0x42, 0x48, 0xFB}));
        segment.Tick(0);
        // After one tick the probe added to the vehicle is on the segment.
        EXPECT_TRUE(probe.attached());
    }
    // Detached with the vehicle: a request now goes unanswered.
    tap.Clear();
    // With the vehicle gone, the injected request is the only frame on the bus.
    segment.Inject(CanFrame::Make(j1939::MakeId(6, 0xEA60, kTool), {0x00, 0xEE, 0x00}));
    segment.Tick(10);
    EXPECT_EQ(tap.texts().size(), 1u);
}

}  // namespace
}  // namespace qx::sim
