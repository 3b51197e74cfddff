/*
 * Tests the conduit layer that puts hub messages on the CAN bus. A message of up to 8 bytes goes
 * out as one frame; a longer one goes as an announce frame on DGN 0xECFF followed by numbered data
 * frames on 0xEBFF, each carrying 7 bytes. RecordingConduit records the frames in place of
 * hardware, and EchoRecordingIntake records the echoes a conduit returns when EchoTransmits is
 * set. HubTransmitter decodes mailslot messages, checks their limits, writes refusals to a console
 * whose text lands in a sink, and tells a watch of each frame sent. Conduit states, transfers from
 * several threads, sentence capitalisation and stored adapter settings are covered too.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "hub/adapters/adapter_settings.h"
#include "hub/adapters/conduit.h"
#include "hub/adapters/hub_transmitter.h"
#include "hub/adapters/tests/recording_conduit.h"
#include "hub/bus/tests/bus_fixture.h"
#include "rvc/j1939.h"
#include "tests/kit/desktop_locale.h"
#include "tests/kit/scratch.h"

namespace qx::hub {

namespace {

// One echoed frame: the record handed to the intake, plus a copy of the payload span that came
// with it.
struct ConduitEcho {
    rvc::RawFrameRecord record;
    Bytes payload;
};

// Keeps every echo in order. The using line keeps the base's other InputFrame overloads visible
// beside this override.
class EchoRecordingIntake : public FrameIntake {
  public:
    using FrameIntake::InputFrame;
    void InputFrame(const rvc::RawFrameRecord& record,
                    std::span<const std::uint8_t> payload) override {
        echoes.push_back({record, Bytes(payload.begin(), payload.end())});
    }
    std::vector<ConduitEcho> echoes;
};

class ConduitTest : public ::testing::Test {
  protected:
    // The settings store lives in the test's scratch directory, and the console writes into sink_,
    // which Take reads back.
    ConduitTest() {
        settings_ = std::make_unique<qx::platform::SettingsStore>(dir_ / "registry.txt");
        console_.Attach(&sink_);
    }
    // Detaches first, so the console holds no pointer to sink_ while the members are torn down.
    ~ConduitTest() override { console_.Attach(nullptr); }

    // A conduit reads EchoTransmits when it is made, so this must run before the conduit it should
    // affect is built.
    void SetEcho(int value) {
        settings_->WriteDword(kHubSettingsSection, "EchoTransmits",
                              static_cast<std::uint32_t>(value));
    }

    qx::kit::ScratchDir dir_;
    std::unique_ptr<qx::platform::SettingsStore> settings_;
    EchoRecordingIntake intake_;
    TextSink sink_;
    ConsoleOutput console_;
};

TEST_F(ConduitTest, SplitsLongMessagesIntoBroadcastTransfers) {
    RecordingConduit conduit(intake_, *settings_);
    conduit.Transmit(0x1FEDA, 0xF9, 6, Sequence(8));
    conduit.Transmit(0x1FEDA, 0xF9, 6, Bytes{});
    conduit.Transmit(0x1FEDA, 0xF9, 6, Sequence(9));
    // Up to 8 bytes, or none, go out unchanged as one frame. Sequence(9) holds 1 to 9 and needs an
    // announce frame: 0x20, the size 9 as 9 0 (low byte first), 2 packets, 0xFF, then DGN 0x1FEDA
    // as DA FE 01. Each data frame follows, led by its sequence number, and the last is padded
    // with 0xFF.
    const std::vector<SentFrame> expected = {
        {0x1FEDA, 0xF9, 6, Sequence(8)},
        {0x1FEDA, 0xF9, 6, {}},
        {0xECFF, 0xF9, 6, {0x20, 9, 0, 2, 0xFF, 0xDA, 0xFE, 0x01}},
        {0xEBFF, 0xF9, 6, {1, 1, 2, 3, 4, 5, 6, 7}},
        {0xEBFF, 0xF9, 6, {2, 8, 9, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    EXPECT_EQ(conduit.Frames(), expected);
}

TEST_F(ConduitTest, LargestTransferTakes255Packets) {
    RecordingConduit conduit(intake_, *settings_);
    // 1785 = 255 × 7 bytes, so it fills 255 data frames exactly. The announce gives the size as F9
    // 06 (0x06F9 = 1785), 255 packets, 0xFF, and DGN 0x3FFFF as FF FF 03.
    const Bytes data = Sequence(1785);
    conduit.Transmit(0x3FFFF, 0x80, 7, data);
    const auto frames = conduit.Frames();
    ASSERT_EQ(frames.size(), 256u);
    EXPECT_EQ(frames[0].data, (Bytes{0x20, 0xF9, 0x06, 0xFF, 0xFF, 0xFF, 0xFF, 0x03}));
    Bytes joined;
    for (std::size_t k = 1; k < frames.size(); ++k) {
        // Sequence numbers run from 1 to 255 in order, and each frame's last 7 bytes rejoin into
        // the data.
        ASSERT_EQ(frames[k].data[0], k);
        EXPECT_EQ(frames[k].priority, 7);
        joined.insert(joined.end(), frames[k].data.begin() + 1, frames[k].data.end());
    }
    EXPECT_EQ(joined, data);
}

TEST_F(ConduitTest, EchoShowsTheFramesThatWentOnTheBus) {
    SetEcho(1);
    Conduit nullConduit(intake_, *settings_);  // sends nothing, echoes all the same
    nullConduit.Transmit(0x1FEDA, 0xF9, 6, Sequence(9));
    nullConduit.Transmit(0x1FFB7, 0x42, 3, Sequence(3));
    struct Expected {
        std::uint32_t dgn;
        std::uint8_t source;
        std::uint8_t priority;
        Bytes data;
    };
    const std::vector<Expected> expected = {
        {0xECFF, 0xF9, 6, {0x20, 9, 0, 2, 0xFF, 0xDA, 0xFE, 0x01}},
        {0xEBFF, 0xF9, 6, {1, 1, 2, 3, 4, 5, 6, 7}},
        {0xEBFF, 0xF9, 6, {2, 8, 9, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {0x1FFB7, 0x42, 3, Sequence(3)},
    };
    // The 9 bytes give three echoes (announce plus two data frames) and the 3 bytes give one. Each
    // echo has timestamp 0, flag 0 and an empty payload.
    ASSERT_EQ(intake_.echoes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const rvc::RawFrameRecord& record = intake_.echoes[i].record;
        EXPECT_EQ(record.dgn, expected[i].dgn);
        EXPECT_EQ(record.source, expected[i].source);
        EXPECT_EQ(record.priority, expected[i].priority);
        EXPECT_EQ(record.timestamp, 0u);
        EXPECT_EQ(record.flag, 0);
        EXPECT_EQ(Bytes(record.data.begin(), record.data.begin() + record.length),
                  expected[i].data);
        EXPECT_TRUE(intake_.echoes[i].payload.empty());
    }

    // Each conduit holds the value stored when it was made.
    SetEcho(0);
    RecordingConduit later(intake_, *settings_);
    later.Transmit(0x1FEDA, 0xF9, 6, Sequence(2));
    nullConduit.Transmit(0x1FEDA, 0xF9, 6, Sequence(2));
    // nullConduit's 2 bytes add one echo; later's frame adds none.
    EXPECT_EQ(intake_.echoes.size(), expected.size() + 1);
}

TEST_F(ConduitTest, BaseStates) {
    Conduit conduit(intake_, *settings_);
    EXPECT_EQ(conduit.GetState(), kConduitClosed);
    EXPECT_TRUE(conduit.Open());
    EXPECT_EQ(conduit.GetState(), kConduitOpen);
    EXPECT_TRUE(conduit.Reopen());
    conduit.Stop();
    EXPECT_EQ(conduit.GetState(), kConduitClosed);
    // Disabled is set from outside; neither Open nor Reopen leaves it.
    conduit.SetState(kConduitDisabled);
    EXPECT_FALSE(conduit.Open());
    EXPECT_FALSE(conduit.Reopen());
    conduit.Stop();
    EXPECT_EQ(conduit.GetState(), kConduitDisabled) << "stop leaves a disabled conduit alone";
    // Stop turns a failed conduit back to closed.
    conduit.SetState(kConduitFailed);
    conduit.Stop();
    EXPECT_EQ(conduit.GetState(), kConduitClosed);
    // The base conduit reports NOTFOUND as its identity.
    EXPECT_EQ(conduit.GetIdentity(), "NOTFOUND");
}

TEST_F(ConduitTest, TransfersFromSeveralThreadsNeverInterleave) {
    RecordingConduit conduit(intake_, *settings_);
    // Yielding after each frame lets the other senders run mid-transfer, so their frames would
    // show up mixed in if a transfer were not kept whole.
    conduit.YieldBetweenFrames(true);
    constexpr int kSenders = 3;
    constexpr int kRounds = 5;
    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s) {
        senders.emplace_back([&, s] {
            for (int r = 0; r < kRounds; ++r) {
                conduit.Transmit(0x1FF00u + static_cast<std::uint32_t>(s), 0xF9, 6, Sequence(100));
            }
        });
    }
    for (auto& t : senders) {
        t.join();
    }
    const auto frames = conduit.Frames();
    // One announce plus the data frames: 100 bytes at 7 per frame make 15 data frames, so 16
    // frames per transfer and 240 in all.
    const std::size_t perTransfer = 1 + j1939::PacketCount(100);
    ASSERT_EQ(frames.size(), perTransfer * kSenders * kRounds);
    // Every block of perTransfer frames must be an announce followed by data frames numbered from
    // 1 upward.
    for (std::size_t start = 0; start < frames.size(); start += perTransfer) {
        ASSERT_EQ(frames[start].dgn, 0xECFFu);
        for (std::size_t k = 1; k < perTransfer; ++k) {
            ASSERT_EQ(frames[start + k].dgn, 0xEBFFu);
            ASSERT_EQ(frames[start + k].data[0], k)
                << "data frames of another transfer interleaved";
        }
    }
}

// One request to the transmit path, with the console text expected for it and whether any frame
// must go out.
struct ConduitLimitCase {
    const char* what;
    bool fromHub;
    std::uint32_t dgn;
    std::uint8_t priority;
    std::size_t length;
    bool sent;
    const char* console;
};

TEST_F(ConduitTest, TransmitPathChecksTheLimits) {
    SetEcho(1);
    RecordingConduit conduit(intake_, *settings_);
    HubTransmitter transmit(conduit, console_);
    // The limits the rows show are priority 7, DGN 0x3FFFF and 1785 bytes; one more than any of
    // them is refused. A refusal prints the request name, the DGN in five hex digits (0EF42), the
    // claimed length and the first four data bytes, padded with 00 when fewer are held.
    const ConduitLimitCase cases[] = {
        {"largest accepted", true, 0x3FFFF, 7, 1785, true, ""},
        {"priority 8", true, 0x1FEDA, 8, 3, false,
         "Send Tx Error\r\n   1FEDA Len:3  Data:01 02 03 00\r\n"},
        {"DGN 0x40000", true, 0x40000, 6, 8, false,
         "Send Tx Error\r\n   40000 Len:8  Data:01 02 03 04\r\n"},
        {"length 1786", true, 0x1FEDA, 6, 1786, false,
         "Send Tx Error\r\n   1FEDA Len:1786  Data:01 02 03 04\r\n"},
        {"from address, accepted", false, 0x1FEDA, 6, 3, true, ""},
        {"from address, priority 8", false, 0x1FEDA, 8, 4, false,
         "SendFromAddress Tx Error\r\n   1FEDA Len:4  Data:01 02 03 04\r\n"},
        {"from address, length 1786", false, 0xEF42, 6, 1786, false,
         "SendFromAddress Tx Error\r\n   0EF42 Len:1786  Data:01 02 03 04\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the frames and echoes left by the previous case.
        conduit.TakeFrames();
        intake_.echoes.clear();
        const Bytes data = Sequence(c.length);
        if (c.fromHub) {
            transmit.SendFromHub(mailslot::EncodeSendFrame(c.dgn, c.priority, data));
        } else {
            transmit.SendFromAddress(
                mailslot::EncodeSendFromAddress(0xFD, c.dgn, c.priority, data));
        }
        EXPECT_EQ(sink_.Take(), c.console);
        const auto frames = conduit.TakeFrames();
        EXPECT_EQ(!frames.empty(), c.sent);
        EXPECT_EQ(intake_.echoes.size(), frames.size()) << "refused requests are not echoed";
        if (c.sent) {
            // A hub send uses source 0xF9; a send from an address uses the 0xFD given in its
            // message.
            EXPECT_EQ(frames[0].source, c.fromHub ? 0xF9 : 0xFD);
        }
    }
}

TEST_F(ConduitTest, TransmitPathRefusesMessagesThatDoNotHoldTheirData) {
    RecordingConduit conduit(intake_, *settings_);
    HubTransmitter transmit(conduit, console_);
    Bytes message = mailslot::EncodeSendFrame(0x1FEDA, 6, Sequence(2));
    message[6] = 9;  // claims 9 data bytes, holds 2
    transmit.SendFromHub(message);
    // The error shows the claimed length of 9 but only the two bytes held, padded with 00.
    EXPECT_EQ(sink_.Take(), "Send Tx Error\r\n   1FEDA Len:9  Data:01 02 00 00\r\n");
    // A two-byte message is refused, and every field in the error shows as zero.
    transmit.SendFromAddress(Bytes{0x01, 0xF9});
    EXPECT_EQ(sink_.Take(), "SendFromAddress Tx Error\r\n   00000 Len:0  Data:00 00 00 00\r\n");
    // Neither refused message put a frame on the conduit.
    EXPECT_TRUE(conduit.Frames().empty());
}

TEST_F(ConduitTest, CurrentConduitReceivesTheFrames) {
    RecordingConduit nullConduit(intake_, *settings_);
    RecordingConduit adapter(intake_, *settings_);
    HubTransmitter transmit(nullConduit, console_);
    // The transmitter starts on the conduit it was built with, and SetCurrent sends later messages
    // elsewhere.
    EXPECT_EQ(&transmit.current(), &nullConduit);
    transmit.SetCurrent(adapter);
    transmit.SendFromHub(mailslot::EncodeSendFrame(0xEAFF, 6, Bytes{0xCA, 0xFE, 0x01}));
    EXPECT_TRUE(nullConduit.Frames().empty());
    ASSERT_EQ(adapter.Frames().size(), 1u);
    EXPECT_EQ(adapter.Frames()[0], (SentFrame{0xEAFF, 0xF9, 6, {0xCA, 0xFE, 0x01}}));
}

// The watch (the script variables) is told of each frame that goes out,
// whoever sent it, and of none that is refused.
TEST_F(ConduitTest, TheWatchIsToldOfEachFrameSent) {
    struct Watch : TransmitWatch {
        void OnTransmit(const rvc::TransmitRequest& r) override {
            seen.push_back({r.dgn, r.source, r.priority, Bytes(r.data.begin(), r.data.end())});
        }
        std::vector<SentFrame> seen;
    } watch;
    RecordingConduit adapter(intake_, *settings_);
    HubTransmitter transmit(adapter, console_);
    transmit.SetWatch(&watch);
    transmit.SendFromHub(mailslot::EncodeSendFrame(0xEAFF, 6, Bytes{0x00, 0xEE, 0x00}));
    transmit.SendFromAddress(mailslot::EncodeSendFromAddress(0x45, 0xEA83, 6, Bytes{0x00, 0xEE}));
    // Priority 8 is refused, so the watch hears only the first two requests.
    transmit.SendFromHub(mailslot::EncodeSendFrame(0xEAFF, 8, Bytes{0x00, 0xEE, 0x00}));
    EXPECT_EQ(watch.seen, (std::vector<SentFrame>{{0xEAFF, 0xF9, 6, {0x00, 0xEE, 0x00}},
                                                  {0xEA83, 0x45, 6, {0x00, 0xEE}}}));
    EXPECT_EQ(adapter.Frames(), watch.seen);
    // Discards the error text the refused send left on the console.
    sink_.Take();
}

// A reason begins a sentence in its capital under every desktop language
// (a Turkish one's case rules leave "i" as it is).
TEST(AsSentence, CapitalisesTheFirstLetterAsCDoes) {
    const qx::kit::TurkishLocale turkish;
    // The locale must actually be active, or the checks below would say nothing about it.
    ASSERT_TRUE(turkish.active()) << "no " << qx::kit::TurkishLocale::kName << " locale";
    EXPECT_EQ(AsSentence("is the adapter plugged in"), "Is the adapter plugged in");
    EXPECT_EQ(AsSentence(""), "");
    // A first byte outside ASCII is no letter in the C locale, so it comes back unchanged.
    EXPECT_EQ(AsSentence("\xE9t\xE9"), "\xE9t\xE9");
}

TEST_F(ConduitTest, AdapterSettingsDefaultsAndStoredValues) {
    {
        auto defaults = CreateAdapterSettings(*settings_);
        EXPECT_EQ(defaults->apoxBaudRate.Value(), AdapterSettings::kRate250k);
        EXPECT_EQ(defaults->apoxAutoStart.Value(), 1);
        EXPECT_EQ(defaults->adapterType.Value(), AdapterSettings::kUsbCanAdapter);
        // Set writes through to the store, which the next block reads back from the file.
        defaults->adapterType.Set(AdapterSettings::kZtSeriesAdapter);
    }
    // The numbers in the file: users' files hold them.
    settings_->WriteDword(kHubSettingsSection, "ApoxBaudRate", 1);
    auto stored = CreateAdapterSettings(*settings_);
    // A stored 1 reads as kRate500k, and the adapter type set above is stored as 2.
    EXPECT_EQ(stored->apoxBaudRate.Value(), AdapterSettings::kRate500k);
    EXPECT_EQ(stored->adapterType.Value(), AdapterSettings::kZtSeriesAdapter);
    EXPECT_EQ(settings_->ReadDword(kHubSettingsSection, "AdapterType"), 2u);
    EXPECT_EQ(stored->apoxBaudRate.section(), "Quexarion");
}

}  // namespace

}  // namespace qx::hub
