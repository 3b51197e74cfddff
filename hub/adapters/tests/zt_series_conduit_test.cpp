// The ZT-series conduit against adapters on the simulator's
// pseudo-terminals: scripted ones that answer exactly what a case needs,
// and the simulated adapter for the search.
#include "hub/adapters/zt_series_conduit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "hub/adapters/tests/adapter_fixture.h"
#include "platform/serial.h"
#include "sim/segment.h"
#include "sim/zt.h"

namespace qx::hub {

using qx::kit::ScopedEnv;
using qx::sim::test::Hex;
using qx::sim::test::WaitFor;

namespace {

using namespace std::chrono_literals;

// A raw record's fields, for comparing whole lists.
struct ZtFields {
    std::uint32_t dgn = 0;
    std::uint8_t source = 0;
    std::uint8_t priority = 0;
    std::uint8_t flag = 0;
    std::uint32_t timestamp = 0;
    Bytes data;
    bool operator==(const ZtFields&) const = default;
};

void PrintTo(const ZtFields& f, std::ostream* out) {
    char text[80];
    std::snprintf(text, sizeof text, "{dgn %05X sa %02X p%u f%u ts %u data ", f.dgn, f.source,
                  f.priority, f.flag, f.timestamp);
    *out << text << Hex(std::string(f.data.begin(), f.data.end())) << "}";
}

std::vector<ZtFields> AllZtFields(const std::vector<rvc::RawFrameRecord>& records) {
    std::vector<ZtFields> out;
    for (const rvc::RawFrameRecord& r : records) {
        out.push_back({r.dgn, r.source, r.priority, r.flag, r.timestamp, DataOf(r)});
    }
    return out;
}

std::size_t CountLine(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

std::size_t CountTransmitLines(const std::vector<std::string>& lines) {
    return static_cast<std::size_t>(std::count_if(
        lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("T"); }));
}

// What a port that never identifies receives: five requests, then the release.
const std::string kZtRefused = "v:\nv:\nv:\nv:\nv:\nv.\n";

// The bytes a device has received once they equal `expected` (or after a
// while, whatever they are then).
std::string ZtReceivedSoon(ScriptedDevice& device, const std::string& expected) {
    WaitFor([&] { return device.Received() == expected; }, std::chrono::milliseconds(10000));
    return device.Received();
}

class ZtConduitTest : public AdapterTest {
  protected:
    ~ZtConduitTest() override { conduit.reset(); }

    ConduitState State() { return conduit->GetState(); }
    bool WaitForLine(ScriptedZt& device, const std::string& line) {
        return WaitFor([&] { return CountLine(device.Units(), line) > 0; });
    }
    // Adapter lines are taken in order: once a sentinel frame after them
    // has arrived, they have all been acted on.
    void SendAndSettle(const std::string& lines, RecordLog& log) {
        const std::uint32_t mark = ++sentinel_;
        adapter.Send(lines + "R18FFFF01," + std::to_string(mark) + "\r\n");
        ASSERT_TRUE(log.WaitUntil([&](RecordLog& l) {
            auto raw = l.FindRaw(0xFFFF, 0x01);
            return raw && raw->timestamp == mark;
        }));
        log.Clear();
    }
    void Transmit(std::uint32_t dgn, const Bytes& data, std::uint8_t priority = 6,
                  std::uint8_t source = 0xF9) {
        conduit->Transmit(dgn, source, priority, data);
    }

    // The conduit ages its queued frames on `clock` from now on.
    void AgeOn(const qx::platform::Clock& clock) {
        conduit = std::make_unique<ZTSeriesConduit>(*manager, console, notifier, adapterSettings,
                                                    settings.store(), clock);
    }
    // Lets the adapter take `credits` frames whenever it is asked.
    static ScriptedDevice::Answer Room(int credits) {
        return [credits](const std::string& line) {
            return line == "b?" ? "b=" + std::to_string(credits) + "\r\n"
                                : ScriptedZt::Identifies(line);
        };
    }

    qx::platform::FakeClock fakeClock;
    ScriptedZt adapter;
    ScopedEnv ports{"QX_SERIAL_PORTS", adapter.path()};
    std::unique_ptr<ZTSeriesConduit> conduit = std::make_unique<ZTSeriesConduit>(
        *manager, console, notifier, adapterSettings, settings.store());

  private:
    std::uint32_t sentinel_ = 0;
};

TEST_F(ZtConduitTest, FrameLinesBecomeRawRecords) {
    auto module = Listen("ZTFRAMES");
    RecordLog log(*module);
    ASSERT_TRUE(conduit->Open());

    struct Row {
        std::string line;
        std::optional<ZtFields> frame;
    };
    // A line longer than 127 characters loses its start, not the whole
    // line that ends it.
    const std::string longLine = "R18FEF2F3" + std::string(118, 'A') + "R18FEF2F4BB";
    const std::vector<Row> rows = {
        {"R0CFEF2F3AABB,123", ZtFields{0xFEF2, 0xF3, 3, 0, 123, {0xAA, 0xBB}}},
        {"R18EAFFF9", ZtFields{0xEAFF, 0xF9, 6, 0, 0, {}}},
        {"R18EAFFF", std::nullopt},                     // 8 characters
        {"R19FECA42010203040506070809", std::nullopt},  // 9 data bytes: no CAN frame
        {"R1BFECA420102,4294967295", ZtFields{0x1FECA, 0x42, 6, 1, 4294967295u, {1, 2}}},
        {"R1BFECA420102,4294967296", std::nullopt},
        {"R18FEF2F3AA,77BB", std::nullopt},
        {"R18FEF2F3AABB,", ZtFields{0xFEF2, 0xF3, 6, 0, 0, {0xAA, 0xBB}}},
        {"R18FEF2F3AAB", std::nullopt},
        {"R18FEG2F3AABB", std::nullopt},
        {"r18FEF2F3AABB", std::nullopt},
        {"T18FEF2F3AABB", std::nullopt},
        {longLine, ZtFields{0xFEF2, 0xF4, 6, 0, 0, {0xBB}}},
        {"RE000000011", std::nullopt},  // 32 bits of identifier
        // A frame line cut after 16 characters runs into the whole one
        // behind it: the cut one is dropped, the whole one kept.
        {"R19FFB742EEEEEER19FFB7420102030405060708",
         ZtFields{0x1FFB7, 0x42, 6, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}}},
        {"R19FFB742EEEEEE,1R18FEF2F3AA,5", ZtFields{0xFEF2, 0xF3, 6, 0, 5, {0xAA}}},
        {"EEEER18FEF2F3BB", ZtFields{0xFEF2, 0xF3, 6, 0, 0, {0xBB}}},
    };
    // The broken lines, and the pieces cut short before a whole line.
    constexpr std::uint64_t kRefused = 12;
    // The first line arrives in two reads; the rest end with LF, CR or both.
    adapter.Send(rows[0].line.substr(0, 7));
    std::this_thread::sleep_for(20ms);
    std::string rest = rows[0].line.substr(7) + "\r\n";
    const char* ends[] = {"\n", "\r", "\r\n"};
    std::vector<ZtFields> expected;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) {
            rest += rows[i].line + ends[i % 3];
        }
        if (rows[i].frame) {
            expected.push_back(*rows[i].frame);
        }
    }
    adapter.Send(rest + "R18FFFF01,999\n");
    expected.push_back({0xFFFF, 0x01, 6, 0, 999, {}});

    ASSERT_TRUE(log.WaitUntil([](RecordLog& l) { return l.FindRaw(0xFFFF, 0x01).has_value(); }));
    EXPECT_EQ(AllZtFields(log.Raw()), expected);
    EXPECT_EQ(conduit->refusedIn(), kRefused);
}

// A whole adapter line as kind:text, a frame with its DGN, source and bytes.
std::string Described(const zt::AdapterLine& l) {
    char text[64];
    switch (l.kind) {
        case zt::AdapterLine::Kind::Frame: {
            std::snprintf(text, sizeof text, "frame:%X %02X", l.frame.dgn, l.frame.source);
            std::string frame = text;
            for (std::uint16_t i = 0; i < l.frame.length; ++i) {
                std::snprintf(text, sizeof text, " %02X", l.frame.data[i]);
                frame += text;
            }
            return frame;
        }
        case zt::AdapterLine::Kind::Credits:
            return "credits:" + std::to_string(l.number);
        case zt::AdapterLine::Kind::BitRate:
            return "rate:" + std::to_string(l.number);
        case zt::AdapterLine::Kind::Identity:
            return "identity:" + l.identity;
    }
    return "?";
}

TEST(ZtAdapterLines, OnlyWholeLinesAreTakenAndTheRestIsCounted) {
    struct Row {
        const char* line;
        std::vector<std::string> taken;  // each whole line, as kind:text
        std::size_t dropped;
    } rows[] = {
        {"R18FEF2F3AABB", {"frame:FEF2 F3 AA BB"}, 0},
        {"b=40", {"credits:40"}, 0},
        {"c=500K", {"rate:1"}, 0},
        {"i=K7-00315", {"identity:K7-00315"}, 0},
        {"b=40x", {}, 1},
        {"b=2147483648", {}, 1},
        {"c=500K ", {}, 1},
        {"OK", {}, 1},
        // A line cut short, then the whole line that followed it.
        {"R19FFB742EEEEEER19FFB742EE", {"frame:1FFB7 42 EE"}, 1},
        {"b=1R18FEF2F3", {"frame:FEF2 F3"}, 1},
        {"R18FEF2F3AAb=40", {"credits:40"}, 1},
        {"i=K7-0R18FEF2F3", {"frame:FEF2 F3"}, 1},
        {"c=25c=250K", {"rate:2"}, 1},
        // However many pieces were cut, one line was received.
        {"R18FERb=R18FEF2F3", {"frame:FEF2 F3"}, 1},
        {"RRRRRRRRRRRRRRRRRRRRRRRRRRRRRRR18FEF2F3", {"frame:FEF2 F3"}, 1},
        // The piece after a line's start must be whole too.
        {"R18FEF2F3AAR18FEF2F3A", {}, 1},
        // Noise before a whole line loses no line.
        {"  R18FEF2F3AABB", {"frame:FEF2 F3 AA BB"}, 0},
        {"zzR18FEF2F3AABB", {"frame:FEF2 F3 AA BB"}, 0},
        // Identifiers wider than 29 bits are no frame of anyone's.
        {"R2000000011", {}, 1},
        {"RE0000000112233", {}, 1},
        {"RFFFFFFFF", {}, 1},
        {"R1FFFFFFF01", {"frame:1FFFF FF 01"}, 0},
    };
    for (const Row& row : rows) {
        std::vector<std::string> taken;
        const std::size_t dropped = zt::TakeWholeLines(
            row.line, false, [&](const zt::AdapterLine& l) { taken.push_back(Described(l)); });
        EXPECT_EQ(taken, row.taken) << row.line;
        EXPECT_EQ(dropped, row.dropped) << row.line;
    }
}

// However long the noise before a line end, the whole line that ends it
// comes through, and what was lost counts once per line.
TEST(ZtAdapterLines, LongNoiseNeverCutsTheWholeLineBehindIt) {
    const std::string frame = "R19FFB75A1122334455667788";
    const std::string taken = "frame:1FFB7 5A 11 22 33 44 55 66 77 88";
    const auto stamped = [&](int n) { return frame + ",40000000" + std::to_string(n); };
    struct Row {
        std::string name;
        std::string stream;
        std::vector<std::string> taken;
        std::uint64_t dropped;
    };
    const std::vector<Row> rows = {
        {"104 noise characters", std::string(104, 'x') + frame + "\r\n", {taken}, 1},
        {"200 z", std::string(200, 'z') + frame + "\r\n", {taken}, 1},
        {"1 MB of A", std::string(1u << 20, 'A') + frame + "\r\n", {taken}, 1},
        {"NULs", std::string(1000, '\0') + frame + "\r\n", {taken}, 1},
        {"R after R", std::string(1000, 'R') + frame + "\r\n", {taken}, 1},
        {"three stamped lines without their ends",
         stamped(1) + stamped(2) + stamped(3) + stamped(4) + "\r\n",
         {taken},
         1},
        {"two stamped lines without their ends",
         stamped(1) + stamped(2) + frame + "\r\n",
         {taken},
         1},
        {"a long noise line, then a line",
         std::string(300, '5') + "\r\n" + frame + "\n",
         {taken},
         1},
        {"127 characters and its line end",
         std::string(127, 'q') + "\r" + frame + "\r",
         {taken},
         1},
        {"blanks", "  " + frame + "\r\n", {taken}, 0},
        {"a wide identifier", "RE0000000112233\r\n" + frame + "\r\n", {taken}, 1},
    };
    for (const Row& row : rows) {
        for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, row.stream.size()}) {
            ZtLineSplitter splitter;
            std::vector<std::string> got;
            std::uint64_t dropped = 0;
            for (std::size_t at = 0; at < row.stream.size(); at += piece) {
                splitter.Feed(std::string_view(row.stream).substr(at, piece),
                              [&](std::string_view line, bool overflowed) {
                                  if (line.empty()) {
                                      return;
                                  }
                                  dropped += zt::TakeWholeLines(line, overflowed,
                                                                [&](const zt::AdapterLine& l) {
                                                                    got.push_back(Described(l));
                                                                });
                              });
            }
            EXPECT_EQ(got, row.taken) << row.name << " in pieces of " << piece;
            EXPECT_EQ(dropped, row.dropped) << row.name << " in pieces of " << piece;
        }
    }
}

TEST_F(ZtConduitTest, OpenQueriesCreditsAndSetsTheBitRate) {
    struct Row {
        std::int32_t setting;
        const char* line;
    } rows[] = {{AdapterSettings::kRate250k, "c=250K"},
                {AdapterSettings::kRate500k, "c=500K"},
                {0, "c=500K"}};
    for (const Row& row : rows) {
        adapterSettings.apoxBaudRate.Set(row.setting);
        adapter.Forget();
        ASSERT_TRUE(conduit->Open());
        EXPECT_EQ(State(), kConduitOpen);
        ASSERT_TRUE(WaitForLine(adapter, row.line));
        std::vector<std::string> lines = adapter.Units();
        EXPECT_EQ(lines.front(), "v:");
        auto credits = std::find(lines.begin(), lines.end(), "b?");
        auto rate = std::find(lines.begin(), lines.end(), row.line);
        EXPECT_LT(credits, rate) << "credits are asked for first";

        // The window's bit-rate command writes the line again.
        adapter.Forget();
        conduit->WriteBitRateLine();
        EXPECT_TRUE(WaitForLine(adapter, row.line));
        conduit->Stop();
        // "v." is the last line the stop writes: once it is in, nothing of this
        // round is left in the port to be mistaken for the next round's lines.
        EXPECT_TRUE(WaitForLine(adapter, "v."));
    }
    EXPECT_EQ(HubRecordInjections(), 3);
    EXPECT_TRUE(notifier.Take().empty());
}

TEST_F(ZtConduitTest, AdapterLinesSetCreditsBitRateAndIdentity) {
    auto module = Listen("ZTLINES");
    RecordLog log(*module);
    adapterSettings.apoxBaudRate.Set(AdapterSettings::kRate250k);
    ASSERT_TRUE(conduit->Open());
    constexpr std::int32_t k250 = AdapterSettings::kRate250k;
    constexpr std::int32_t k500 = AdapterSettings::kRate500k;
    struct Row {
        const char* line;
        std::int32_t credits;
        std::int32_t bitRate;
        const char* identity;
    } rows[] = {
        {"b=12", 12, k250, "NOTFOUND"},
        {"b=x", 12, k250, "NOTFOUND"},
        {"b=", 12, k250, "NOTFOUND"},
        {"b=99999999999", 12, k250, "NOTFOUND"},  // no count the adapter holds
        {"b=7;", 12, k250, "NOTFOUND"},
        {"b=7", 7, k250, "NOTFOUND"},
        {"c=500K ", 7, k250, "NOTFOUND"},  // trailing blank
        {"c=500K", 7, k500, "NOTFOUND"},
        {"c=250K", 7, k250, "NOTFOUND"},
        {"c=500", 7, k250, "NOTFOUND"},
        {"i=K7-0031", 7, k250, "NOTFOUND"},  // 7 characters
        {"i=K7-003155", 7, k250, "NOTFOUND"},
        {"i=K7-00315", 7, k250, "K7-00315"},
        // Once known, a line nobody asked for changes nothing: taken as an
        // adapter change, it would drop every module.
        {"i=ZZ-99999", 7, k250, "K7-00315"},
    };
    for (const Row& row : rows) {
        SendAndSettle(std::string(row.line) + "\r\n", log);
        EXPECT_EQ(conduit->credits(), row.credits) << row.line;
        // The writer thread stores a reported bit rate.
        EXPECT_TRUE(WaitFor([&] { return adapterSettings.apoxBaudRate.Value() == row.bitRate; }))
            << row.line;
        EXPECT_EQ(conduit->GetIdentity(), row.identity) << row.line;
    }
    EXPECT_NE(conduit->GetIdentity(), "NOTFOUND");
    EXPECT_EQ(settings.store().ReadDword(kHubSettingsSection, "ApoxBaudRate"), 2u);
    EXPECT_NE(Console().find("ZT-series adapter sent identity ZZ-99999 unasked"),
              std::string::npos);

    // Known now: the writer stops asking. A pass that read the identity just
    // before it changed may still ask once; one that keeps asking would ask
    // about fifty times in this window.
    adapter.Forget();
    std::this_thread::sleep_for(50ms);
    EXPECT_LE(CountLine(adapter.Units(), "i?"), 1u);
}

TEST_F(ZtConduitTest, ARepeatedBitRateIsNotStoredAgain) {
    auto module = Listen("ZTRATE");
    RecordLog log(*module);
    adapterSettings.apoxBaudRate.Set(AdapterSettings::kRate250k);
    ASSERT_TRUE(conduit->Open());
    // Each store rewrites and syncs the file: a repeated report must not.
    std::filesystem::remove(settings.store().path());
    std::string lines;
    for (int i = 0; i < 200; ++i) {
        lines += "c=250K\r\n";
    }
    SendAndSettle(lines, log);
    std::this_thread::sleep_for(30ms);  // many writer passes
    EXPECT_FALSE(std::filesystem::exists(settings.store().path()));
    SendAndSettle("c=500K\r\n", log);
    EXPECT_TRUE(WaitFor(
        [&] { return settings.store().ReadDword(kHubSettingsSection, "ApoxBaudRate") == 1u; }));
}

TEST(ReadFailureCount, OnlyFailuresInARowMeanTheAdapterHasGone) {
    struct Row {
        const char* what;
        std::vector<ssize_t> reads;
        bool gone;
    } rows[] = {
        {"50 failures in a row", std::vector<ssize_t>(50, -1), true},
        {"49 failures", std::vector<ssize_t>(49, -1), false},
    };
    std::vector<ssize_t> scattered;
    for (int i = 0; i < 100; ++i) {
        scattered.push_back(i % 10 == 9 ? 0 : -1);  // quiet link: empty reads between errors
    }
    std::vector<ssize_t> withData(49, -1);
    withData.push_back(5);
    withData.insert(withData.end(), 49, -1);
    for (const Row& row : rows) {
        ReadFailureCount count(50);
        bool gone = false;
        for (ssize_t n : row.reads) {
            gone = count.Note(n);
        }
        EXPECT_EQ(gone, row.gone) << row.what;
    }
    for (const auto& reads : {scattered, withData}) {
        ReadFailureCount count(50);
        for (ssize_t n : reads) {
            EXPECT_FALSE(count.Note(n)) << "a read that works starts the count again";
        }
    }
}

TEST_F(ZtConduitTest, TransmitLines) {
    adapter.SetAnswer([](const std::string& line) {
        return line == "b?" ? std::string("b=64\r\n") : ScriptedZt::Identifies(line);
    });
    ASSERT_TRUE(conduit->Open());
    struct Row {
        std::uint8_t priority;
        std::uint32_t dgn;
        std::uint8_t source;
        Bytes data;
        const char* line;
    } rows[] = {
        {6, 0x1FEDA, 0xF9, {0x01, 0x02, 0x03}, "T19FEDAF9010203"},
        {3, 0xEA41, 0xF9, {0xEB, 0xFE, 0x00}, "T0CEA41F9EBFE00"},
        {6, 0xEAFF, 0xF9, {}, "T18EAFFF9"},
        {7, 0x3FFFF, 0x80, Bytes(8, 0xAB), "T1FFFFF80ABABABABABABABAB"},
    };
    for (const Row& row : rows) {
        Transmit(row.dgn, row.data, row.priority, row.source);
        EXPECT_TRUE(WaitForLine(adapter, row.line)) << row.line;
    }
    EXPECT_EQ(CountTransmitLines(adapter.Units()), 4u);
}

TEST(ZtTransmitLine, FieldsThatMakeNoIdentifierMakeNoLine) {
    rvc::RawFrameRecord frame;
    frame.dgn = 0x1FEDA;
    frame.source = 0xF9;
    frame.priority = 8;
    EXPECT_EQ(zt::TransmitLine(frame), "") << "not sent as priority 0";
    frame.priority = 6;
    frame.dgn = 0x40000;
    EXPECT_EQ(zt::TransmitLine(frame), "") << "not sent on DGN 0";
}

TEST_F(ZtConduitTest, WithoutCreditsTheWriterOnlyAsks) {
    adapter.SetAnswer([](const std::string& line) {
        return line == "b?" ? std::string("b=0\r\n") : ScriptedZt::Identifies(line);
    });
    ASSERT_TRUE(conduit->Open());
    Transmit(0x1FEDA, {0x01, 0x02, 0x03});
    // The bit rate is the last line the opening writes; a loaded adapter
    // side may take it only after a pause.
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<std::string> units = adapter.Units();
        return std::any_of(units.begin(), units.end(),
                           [](const std::string& unit) { return unit.starts_with("c="); });
    }));
    std::this_thread::sleep_for(50ms);
    adapter.Forget();
    // A pass asks for credits once, then for the identity.
    ASSERT_TRUE(WaitFor([&] { return adapter.Units().size() > 4; }, 10s));
    std::vector<std::string> lines = adapter.Units();
    EXPECT_EQ(CountTransmitLines(lines), 0u);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        EXPECT_NE(lines[i], lines[i - 1]) << "passes alternate b? and i? at " << i;
        EXPECT_TRUE(lines[i] == "b?" || lines[i] == "i?") << lines[i];
    }

    adapter.SetAnswer([](const std::string& line) {
        return line == "b?" ? std::string("b=5\r\n") : ScriptedZt::Identifies(line);
    });
    EXPECT_TRUE(WaitForLine(adapter, "T19FEDAF9010203"));
}

TEST_F(ZtConduitTest, CreditsAt40AskOncePerRemainingStep) {
    auto module = Listen("ZTCREDITS");
    RecordLog log(*module);
    ASSERT_TRUE(conduit->Open());
    SendAndSettle("b=41\r\n", log);
    adapter.Forget();
    Transmit(0x1FEDA, {0x01});
    ASSERT_TRUE(WaitFor([&] { return CountLine(adapter.Units(), "b?") >= 20; }));
    std::this_thread::sleep_for(20ms);
    std::vector<std::string> lines = adapter.Units();
    auto frame = std::find(lines.begin(), lines.end(), "T19FEDAF901");
    ASSERT_NE(frame, lines.end());
    std::vector<std::string> pass(frame + 1, std::min(frame + 22, lines.end()));
    std::vector<std::string> expected(20, "b?");
    expected.push_back("i?");
    EXPECT_EQ(pass, expected);
    EXPECT_EQ(conduit->credits(), 40);
}

TEST_F(ZtConduitTest, AnIdleWriterSleepsUntilAFrameComes) {
    adapter.SetAnswer([](const std::string& line) {
        return line == "b?"   ? std::string("b=10\r\n")
               : line == "i?" ? std::string("i=K7-00315\r\n")
                              : ScriptedZt::Identifies(line);
    });
    ASSERT_TRUE(conduit->Open());
    ASSERT_TRUE(WaitFor([&] { return conduit->GetIdentity() != "NOTFOUND"; }));
    // The bit rate is the last line the opening writes.
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<std::string> units = adapter.Units();
        return std::any_of(units.begin(), units.end(),
                           [](const std::string& unit) { return unit.starts_with("c="); });
    }));
    std::this_thread::sleep_for(200ms);  // the answers taken, nothing left to do
    const long before = SleepsOfThread("qx-zt-write");
    ASSERT_GE(before, 0);
    std::this_thread::sleep_for(1600ms);
    EXPECT_LE(SleepsOfThread("qx-zt-write") - before, 1) << "woken with nothing to send";

    Transmit(0x1FEDA, {0x07});
    ASSERT_TRUE(WaitForLine(adapter, "T19FEDAF907"));
}

TEST_F(ZtConduitTest, RingHoldsAtMost1999Frames) {
    AgeOn(fakeClock);  // however long the machine takes, no frame gets old
    auto module = Listen("ZTRING");
    RecordLog log(*module);
    ASSERT_TRUE(conduit->Open());  // no credits yet: everything stays queued
    for (unsigned i = 0; i < ZTSeriesConduit::kRingSize; ++i) {
        Transmit(0x1FEDA, {static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i)});
    }
    EXPECT_EQ(CountTransmitLines(adapter.Units()), 0u);
    EXPECT_EQ(conduit->unsentFrames(), 1u) << "the 2,000th frame is counted unsent";
    SendAndSettle("b=5000\r\n", log);
    ASSERT_TRUE(WaitFor([&] { return CountTransmitLines(adapter.Units()) >= 1999; }, 10s));
    std::this_thread::sleep_for(50ms);
    std::vector<std::string> frames;
    for (const std::string& line : adapter.Units()) {
        if (line.starts_with("T")) {
            frames.push_back(line);
        }
    }
    ASSERT_EQ(frames.size(), 1999u) << "the 2,000th frame is dropped";
    for (unsigned i = 0; i < frames.size(); ++i) {
        char expected[32];
        std::snprintf(expected, sizeof expected, "T19FEDAF9%04X", i);
        ASSERT_EQ(frames[i], expected);
    }
}

// While the adapter has no room, a frame waits at most the hold bound: then
// it is dropped and counted, and the room coming back sends only what is
// still fresh.
TEST_F(ZtConduitTest, AFrameHeldPastItsBoundIsDroppedNotSentLate) {
    AgeOn(fakeClock);
    ASSERT_TRUE(conduit->Open());  // credits 0
    Transmit(0x1FEDA, {0x01});
    fakeClock.AdvanceMs(kFrameHoldMs / 2);
    Transmit(0x1FEDA, {0x02});
    fakeClock.AdvanceMs(kFrameHoldMs / 2);
    Transmit(0x1FEDA, {0x03});  // the first is exactly at the bound: still held
    EXPECT_EQ(conduit->unsentFrames(), 0u);
    fakeClock.AdvanceMs(1);
    // The writer drops it on its own, with no new frame and no room.
    ASSERT_TRUE(WaitFor([&] { return conduit->unsentFrames() == 1; }));
    fakeClock.AdvanceMs(kFrameHoldMs / 2);
    ASSERT_TRUE(WaitFor([&] { return conduit->unsentFrames() == 2; }));

    adapter.SetAnswer(Room(10));
    ASSERT_TRUE(WaitForLine(adapter, "T19FEDAF903"));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(CountTransmitLines(adapter.Units()), 1u) << "the stale frames never go out";
    EXPECT_EQ(conduit->unsentFrames(), 2u);
}

// What was queued on one link never goes out on the next: a stop, a
// reopen or the adapter's loss empties the ring, and the frames are counted
// unsent.
TEST_F(ZtConduitTest, NothingQueuedOnOneLinkGoesOutOnTheNext) {
    enum class End { Stop, Reopen, Unplug };
    const struct {
        const char* what;
        End end;
    } cases[] = {{"stop", End::Stop}, {"reopen", End::Reopen}, {"unplug", End::Unplug}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto first = std::make_unique<ScriptedZt>();  // no room: "b?" is not answered
        ports.Set(first->path());
        ASSERT_TRUE(conduit->Open());
        const std::uint64_t unsentBefore = conduit->unsentFrames();
        Transmit(0x1FEDA, {0x01});
        Transmit(0x1FEDA, {0x02});

        ScriptedZt next(Room(10));
        switch (c.end) {
            case End::Stop:
                conduit->Stop();
                break;
            case End::Reopen:
                ports.Set(next.path());
                ASSERT_TRUE(conduit->Reopen());
                break;
            case End::Unplug:
                first->Unplug();
                ASSERT_TRUE(WaitFor([&] { return State() == kConduitClosed; }));
                break;
        }
        EXPECT_EQ(conduit->unsentFrames(), unsentBefore + 2);
        if (c.end != End::Reopen) {
            ports.Set(next.path());
            ASSERT_TRUE(conduit->Open());
        }
        Transmit(0x1FEDA, {0x04});
        ASSERT_TRUE(WaitForLine(next, "T19FEDAF904"));
        std::this_thread::sleep_for(20ms);
        const std::vector<std::string> lines = next.Units();
        EXPECT_EQ(CountLine(lines, "T19FEDAF901") + CountLine(lines, "T19FEDAF902"), 0u);
        EXPECT_EQ(CountTransmitLines(first->Units()), 0u);
        conduit->Stop();
        notifier.Take();
    }
}

TEST_F(ZtConduitTest, StopJoinsBothThreadsBeforeReleasingThePort) {
    ASSERT_TRUE(conduit->Open());
    // The writer asks for the identity every pass: it is busy when the stop comes.
    ASSERT_TRUE(WaitFor([&] { return CountLine(adapter.Units(), "i?") > 5; }));
    conduit->Stop();
    EXPECT_EQ(State(), kConduitClosed);
    EXPECT_EQ(DeviceListClears(), 1);
    std::this_thread::sleep_for(50ms);
    std::vector<std::string> lines = adapter.Units();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "v.") << "nothing is written after the release";
    EXPECT_EQ(CountLine(lines, "v."), 1u);

    conduit->Stop();  // not open: nothing
    EXPECT_EQ(DeviceListClears(), 1);
    EXPECT_EQ(CountLine(adapter.Units(), "v."), 1u);
}

TEST_F(ZtConduitTest, ReopenSearchesAgainAndKeepsTheTables) {
    ASSERT_TRUE(conduit->Open());
    ScriptedZt silent([](const std::string&) { return std::string(); });
    ports.Set(silent.path());
    EXPECT_FALSE(conduit->Reopen());
    EXPECT_EQ(notifier.Take(), (std::vector<RecordingNotifier::Box>{
                                   {"ZTseries Error", "Could not find ZT-series USB connection"}}));
    EXPECT_EQ(State(), kConduitClosed);
    EXPECT_TRUE(WaitForLine(adapter, "v."));
    EXPECT_EQ(ZtReceivedSoon(silent, kZtRefused), kZtRefused);
    EXPECT_EQ(DeviceListClears(), 0) << "a reopen leaves the tables alone";

    ScriptedZt another;
    ports.Set(another.path());
    EXPECT_TRUE(conduit->Reopen());
    EXPECT_EQ(State(), kConduitOpen);
    EXPECT_TRUE(WaitForLine(another, "c=250K"));
    EXPECT_EQ(DeviceListClears(), 0);
}

TEST_F(ZtConduitTest, NoPortsAtAll) {
    ports.Set("");
    EXPECT_FALSE(conduit->Open());
    EXPECT_EQ(notifier.Take().size(), 1u);
    EXPECT_EQ(State(), kConduitClosed);
    EXPECT_EQ(conduit->GetIdentity(), "NOTFOUND");
}

TEST_F(ZtConduitTest, SearchProbesOnlyCandidatesAndPassesOverPortsInUse) {
    ScriptedZt held;
    std::unique_ptr<qx::platform::SerialPort> holder = qx::platform::SerialPort::Open(held.path());
    ASSERT_TRUE(holder);
    ScriptedZt silent([](const std::string&) { return std::string(); });
    ScriptedZt outsider;  // a serial device that is no candidate

    // A device that talks without pause and never identifies.
    qx::sim::Segment segment;
    qx::sim::ZtAdapter chatter;
    chatter.SetFaults(qx::sim::ZtDevice::kChatter);
    ASSERT_TRUE(chatter.Plug());
    segment.Attach(chatter);
    segment.Start(1ms);

    ports.Set(held.path() + ";" + silent.path() + ";" + chatter.devicePath() + ";" +
              adapter.path());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(conduit->Open());
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, 20s) << "each port's identification is bounded";

    EXPECT_EQ(held.Received(), "");
    EXPECT_EQ(ZtReceivedSoon(silent, kZtRefused), kZtRefused);
    EXPECT_EQ(outsider.Received(), "");
    EXPECT_EQ(adapter.Units().front(), "v:");
    conduit->Stop();
    segment.Stop();
    segment.Detach(chatter);
}

// An adapter on a busy machine, or one whose answer takes its time on the
// line at 9,600 bit/s, is still found.
TEST_F(ZtConduitTest, ASlowAnswerStillIdentifies) {
    struct Case {
        const char* what;
        std::chrono::milliseconds before;  // until the answer starts
        std::chrono::milliseconds within;  // between its two halves
    };
    const Case cases[] = {
        {"late answer", 80ms, 0ms},
        {"answer in two pieces", 0ms, 60ms},
        {"late answer in two pieces", 40ms, 40ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::atomic<ScriptedZt*> self{nullptr};  // answers run on the port's thread
        ScriptedZt slow([&](const std::string& line) -> std::string {
            if (line != "v:") {
                return "";
            }
            const std::string answer = ScriptedZt::kIdentification;
            std::this_thread::sleep_for(c.before);
            self.load()->Send(answer.substr(0, 7));
            std::this_thread::sleep_for(c.within);
            return answer.substr(7);
        });
        self.store(&slow);
        ports.Set(slow.path());
        EXPECT_TRUE(conduit->Open());
        EXPECT_EQ(State(), kConduitOpen);
        EXPECT_EQ(notifier.Take(), std::vector<RecordingNotifier::Box>{});
        conduit->Stop();
    }
}

}  // namespace

}  // namespace qx::hub
