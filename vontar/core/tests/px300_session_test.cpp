#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>

#include "platform/clock.h"
#include "rvc/mailslot_protocol.h"
#include "tests/kit/files.h"
#include "tests/kit/scratch.h"
#include "toolkit/link/hub_watch.h"
#include "toolkit/link/quiet_watch.h"
#include "vontar/clone/clone_file.h"
#include "vontar/clone/tests/module_frames.h"
#include "vontar/core/px300_session.h"
#include "vontar/core/tests/queued_records.h"
#include "vontar/items/notation.h"
#include "vontar/items/report_item.h"
#include "vontar/items/tests/fakes.h"

namespace qx::vontar {
namespace {

using testing::FakeHost;
using testing::Hex;

using FakeSource = vontar::testing::QueuedRecords;

// The ticks of a module's quiet period (a live module answers the polls of
// every tick).
constexpr unsigned kSilentTicks = qx::toolkit::QuietWatch::kQuietMs / kTickMs;

struct FakeView : MainView {
    std::string messages;
    int messageShows = 0;
    std::string productId;
    bool moduleControls = false;
    bool rebootEnabled = true;
    std::vector<ReportItem*> serialRows;
    int tab = 0;
    int refreshes = 0;
    std::string hubGone;
    void ShowMessages(std::string_view t) override {
        messages = t;
        ++messageShows;
    }
    void ShowProductId(std::string_view t) override { productId = t; }
    void EnableModuleControls() override { moduleControls = true; }
    void SetRebootEnabled(bool e) override { rebootEnabled = e; }
    void ShowSerialRows(const std::vector<ReportItem*>& rows) override { serialRows = rows; }
    int SelectedTab() const override { return tab; }
    void RefreshPage(int) override { ++refreshes; }
    void ShowHubGone(std::string_view t) override { hubGone = t; }
};

// Runs delayed work at once but records the delays asked for; or, when
// holding, keeps it until RunHeld.
struct FakeLater : Later {
    std::vector<int> delays;
    bool hold = false;
    std::vector<std::function<void()>> held;
    void After(int ms, std::function<void()> work) override {
        delays.push_back(ms);
        if (hold) {
            held.push_back(std::move(work));
        } else {
            work();
        }
    }
    void RunHeld() {
        auto work = std::move(held);
        held.clear();
        for (auto& w : work) {
            w();
        }
    }
};

std::vector<std::uint8_t> Cooked(std::uint32_t dgn, std::uint8_t source,
                                 std::vector<std::uint8_t> data) {
    return mailslot::EncodeCookedMessage(dgn, source, data);
}

std::vector<std::uint8_t> Registered(std::uint32_t token) {
    auto r = mailslot::EncodeClientRegistered(token);
    return {r.begin(), r.end()};
}

class Px300SessionTest : public ::testing::Test {
  protected:
    void SetUp() override { Make(0x80); }
    void Make(std::uint8_t target) {
        context = std::make_unique<VontarContext>();
        context->targetAddress = target;
        context->clock = &clock;
        host = FakeHost{};
        host.Attach(*context);
        catalogue = BuildCatalogue(*context);
        logic = std::make_unique<Px300Session>(*context, catalogue, source, view, later);
    }
    // A tick of the window's timer at a healthy pace.
    void Tick() {
        clock.AdvanceMs(kTickMs);
        logic->Tick();
    }
    // The module's page that holds unit_id, reporting `value`.
    void ReportUnitId(std::uint8_t value) {
        source.records.push_back(
            Cooked(0xEFF9, 0x80, {0x1C, value, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    }
    // unit_id 7 asked of a module that reports 5 (and goes on doing so).
    void AskUnitIdTheModuleDoesNotTake() {
        ReportUnitId(5);
        Tick();
        catalogue.highSide.unitId->RequestChange("7");
        host.written.clear();
    }
    std::vector<std::string> Written() const {
        std::vector<std::string> out;
        for (const auto& m : host.written) {
            out.push_back(Hex(m));
        }
        return out;
    }
    void FeedModule() {
        for (const auto& [dgn, data] : testing::ModuleFrames()) {
            source.records.push_back(Cooked(dgn, context->targetAddress, data));
        }
    }

    qx::platform::FakeClock clock{1'700'000'000};
    std::unique_ptr<VontarContext> context;
    FakeHost host;
    Catalogue catalogue;
    FakeSource source;
    FakeView view;
    FakeLater later;
    std::unique_ptr<Px300Session> logic;
};

TEST_F(Px300SessionTest, RegistersUnderTheClockName) {
    setenv("TZ", "UTC", 1);
    tzset();
    // 10:07:42 UTC.
    const std::string name =
        ClientName(1'700'000'000 - 22 * 3600 - 13 * 60 - 20 + 10 * 3600 + 7 * 60 + 42);
    EXPECT_EQ(name, "PX3000742");
    logic->Register(name);
    EXPECT_EQ(Written(), (std::vector<std::string>{"FF 50 58 33 30 30 30 37 34 32 00"}));
    EXPECT_EQ(host.statuses, (std::vector<std::string>{"Opening Mailslot"}));
    EXPECT_EQ(view.messages, "No Message");
    EXPECT_EQ(view.productId, "No Message");
}

TEST_F(Px300SessionTest, EveryRegistrationAnswerAsksForTheTarget) {
    source.records.push_back(Registered(5));
    source.records.push_back(Registered(9));
    Tick();
    EXPECT_EQ(logic->Token(), 9u);
    ASSERT_GE(host.written.size(), 2u);
    ASSERT_GE(host.written.size(), 6u);
    EXPECT_EQ(Hex(host.written[0]), "80 05 00 00 00 80");
    // What every node sends, to tell a silent module from a silent bus.
    EXPECT_EQ(Hex(host.written[1]), "82 05 00 00 00 CA FE 01 00");
    EXPECT_EQ(Hex(host.written[2]), "82 05 00 00 00 EB FE 00 00");
    EXPECT_EQ(Hex(host.written[3]), "80 09 00 00 00 80");
    EXPECT_EQ(host.statuses[0], "Mailslot Established.  Handle = 5 \r\n");
    EXPECT_EQ(host.statuses[1], "Starting SA 128 [80]");
}

TEST_F(Px300SessionTest, FramesFromTheTargetOnly) {
    const struct {
        const char* what;
        std::uint32_t dgn;
        std::uint8_t source;
        std::vector<std::uint8_t> data;
        const char* status;  // nullptr: none expected
        const char* messages;
    } cases[] = {
        {"other source", 0xEFF9, 0x81, {0x1C, 7}, nullptr, ""},
        {"locked",
         0xE8F9,
         0x80,
         {6, 0xFF},
         "6 - Locked: PGN FFFFFF, no setting sent from here waits on it",
         "PGN: 00E8F9  SA: 80  Data: 06 FF FF FF FF FF FF FF"},
        {"failure",
         0xE8FF,
         0x80,
         {2},
         "2 - Failure: PGN FFFFFF, no setting sent from here waits on it",
         nullptr},
        {"ok", 0xE8FF, 0x80, {0}, "0 - Ok", nullptr},
        {"denied",
         0xE8FF,
         0x80,
         {1},
         "1 - Denied: PGN FFFFFF, no setting sent from here waits on it",
         nullptr},
        {"diagnostics", 0xFECA, 0x80, {0x1C, 9}, "Obsolete routine...", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host.statuses.clear();
        view.messages.clear();
        source.records.push_back(Cooked(c.dgn, c.source, c.data));
        Tick();
        if (c.status != nullptr) {
            EXPECT_EQ(host.statuses.front(), c.status);
        }
        if (c.messages != nullptr) {
            EXPECT_EQ(view.messages, c.messages);
        }
    }
    // Neither the foreign frame nor the diagnostic reached an item.
    EXPECT_EQ(catalogue.highSide.unitId->ValueText(), "N/A");
}

TEST_F(Px300SessionTest, MessagesLineShowsTheLastFrameOfEachDrainOnce) {
    Tick();
    const int before = view.messageShows;
    source.records.push_back(Cooked(0xEFF9, 0x80, {0x1A, 1, 0x53}));
    source.records.push_back(Cooked(0xEFF9, 0x81, {0x1C, 7}));
    source.records.push_back(Cooked(0xFECA, 0x80, {0x1C, 9, 1, 2, 3, 4, 5, 6}));
    source.records.push_back(Cooked(0xEFF9, 0x82, {0x1C, 8}));
    Tick();
    EXPECT_EQ(view.messageShows, before + 1);
    EXPECT_EQ(view.messages, "PGN: 00FECA  SA: 80  Data: 1C 09 01 02 03 04 05 06");
    // A drain with nothing from the target leaves the line as it is.
    source.records.push_back(Cooked(0xEFF9, 0x81, {0x1C, 7}));
    Tick();
    Tick();
    EXPECT_EQ(view.messageShows, before + 1);
    source.records.push_back(Cooked(0xEFF9, 0x80, {0x1A}));
    Tick();
    EXPECT_EQ(view.messageShows, before + 2);
    EXPECT_EQ(view.messages, "PGN: 00EFF9  SA: 80  Data: 1A FF FF FF FF FF FF FF");
}

TEST_F(Px300SessionTest, NinePollFramesByteForByte) {
    Tick();
    Tick();
    Tick();
    Tick();
    const std::vector<std::string> expected = {
        "00 80 EF 00 00 06 08 00 1D FF FF FF FF FF FF FF",
        "00 80 EF 00 00 06 08 00 1F FF FF FF FF FF FF FF",
        "00 80 EF 00 00 06 08 00 11 FF FF FF FF FF FF FF",
        "00 80 EF 00 00 06 08 00 1B FF FF FF FF FF FF FF",
        "00 80 EF 00 00 06 08 00 17 FF FF FF FF FF FF FF",
        "00 80 EF 00 00 06 08 00 13 FF FF FF FF FF FF FF",
        "00 80 EF 00 00 06 08 00 15 FF FF FF FF FF FF FF",
        "00 80 EF 00 00 06 08 00 19 FF FF FF FF FF FF FF",
        "00 80 EF 00 00 06 08 00 32 FF FF FF FF FF FF FF",
        "00 80 EF 00 00 06 08 00 1D FF FF FF FF FF FF FF",
        "00 80 EF 00 00 06 08 00 1F FF FF FF FF FF FF FF",
        "00 80 EF 00 00 06 08 00 11 FF FF FF FF FF FF FF",
    };
    EXPECT_EQ(Written(), expected);
    EXPECT_EQ(later.delays, (std::vector<int>{15, 30, 15, 30, 15, 15, 15, 30}));
}

TEST_F(Px300SessionTest, DestinationSpecificFramesGetTheTarget) {
    const std::uint8_t data[8] = {0, 0xEE, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    logic->SendHubFrame(0xEA00, data);
    logic->SendHubFrame(0xEA05, data);
    EXPECT_EQ(Written(),
              (std::vector<std::string>{"00 80 EA 00 00 06 08 00 00 EE 00 FF FF FF FF FF",
                                        "00 05 EA 00 00 06 08 00 00 EE 00 FF FF FF FF FF"}));
}

TEST_F(Px300SessionTest, ResendsAt1250AndFinishesCloning) {
    source.records.push_back(Cooked(0xEFF9, 0x80, {0x1C, 5, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    Tick();
    catalogue.highSide.unitId->RequestChange("7");
    context->cloning = true;
    context->cloneTaken = 1;  // a clone of one setting
    host.written.clear();
    auto settings = [&] {
        int n = 0;
        for (const auto& m : host.written) {
            n += m[0] == mailslot::kSendFromAddress ? 1 : 0;
        }
        return n;
    };
    for (int i = 0; i < 3; ++i) {
        Tick();
    }
    EXPECT_EQ(settings(), 0);  // 1,000 ms: no pass yet
    Tick();
    EXPECT_EQ(settings(), 1);
    EXPECT_NE(std::find(host.statuses.begin(), host.statuses.end(), "Updating unit_id     5 -> 7"),
              host.statuses.end());
    source.records.push_back(Cooked(0xEFF9, 0x80, {0x1C, 7, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    for (int i = 0; i < 5; ++i) {
        Tick();
    }
    EXPECT_EQ(settings(), 1);
    EXPECT_FALSE(context->cloning);
    EXPECT_NE(std::find(host.statuses.begin(), host.statuses.end(), "Finished Cloning"),
              host.statuses.end());
}

// Save For Cloning waits, a bounded time, for a setting the module has not
// reported (the polls ask for it again): one that comes is saved with its
// value; one that never does is saved as not available once the bound has
// passed, and the status line names the file and that setting.
TEST_F(Px300SessionTest, ASaveWaitsForAValueNotHeardWithinItsBound) {
    setenv("TZ", "UTC", 1);
    tzset();
    const qx::kit::ScratchDir dir;
    const std::string path = dir / "wait.scp";
    // Every page but the one that carries unit_id, on every tick.
    auto feedAllBut = [&](std::uint8_t page) {
        for (const auto& [dgn, data] : testing::ModuleFrames()) {
            if (dgn != 0xEFF9 || data[0] != page) {
                source.records.push_back(Cooked(dgn, context->targetAddress, data));
            }
        }
    };
    for (const bool answers : {true, false}) {
        std::filesystem::remove(path);
        FeedModule();
        Tick();
        catalogue.highSide.unitId->InvalidateValue(qx::toolkit::NotCurrent::kSilence);
        host.statuses.clear();
        logic->RequestSave(path);
        EXPECT_FALSE(std::filesystem::exists(path)) << answers;
        EXPECT_EQ(host.statuses.back(),
                  "Saving Clone File: waiting for 1 settings the module has not reported yet");
        std::uint64_t ticks = 0;
        while (!std::filesystem::exists(path) && ticks < 2 * kSaveWaitMs / kTickMs) {
            feedAllBut(0x1C);
            if (answers && ticks == 3) {
                source.records.push_back(
                    Cooked(0xEFF9, 0x80, {0x1C, 9, 0x05, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}));
            }
            Tick();
            ++ticks;
        }
        const std::string saved = qx::kit::ReadFile(path);
        if (answers) {
            EXPECT_EQ(ticks, 4u);
            EXPECT_NE(saved.find(":PX300SET [unit_id  ] TO <  9>\r\n"), std::string::npos);
            EXPECT_TRUE(host.statuses.back().starts_with("Clone File Saved: " + path))
                << host.statuses.back();
        } else {
            EXPECT_EQ(ticks, kSaveWaitMs / kTickMs);
            EXPECT_NE(saved.find(":No Value Available for unit_id   (N/A)\r\n"), std::string::npos);
            // Named with the settings of devices that never reported here.
            EXPECT_TRUE(host.statuses.back().starts_with("Clone File Saved: " + path + "; "))
                << host.statuses.back();
            // The status line has room for the count; the log names them.
            EXPECT_TRUE(host.statuses.back().ends_with(
                " settings saved as No Value Available (named in the log)"))
                << host.statuses.back();
            EXPECT_EQ(host.statuses.back().find("unit_id"), std::string::npos);
            EXPECT_NE(host.logs.back().find(" settings saved as No Value Available: "),
                      std::string::npos);
            EXPECT_NE(host.logs.back().find("unit_id"), std::string::npos);
        }
    }
}

// A setting the module never takes is sent on every pass and named in the
// log once, with what the module reports; a new value starts a new count.
TEST_F(Px300SessionTest, ASettingTheModuleDoesNotTakeIsNamedOnceAndStillSent) {
    const auto answer = [&] { ReportUnitId(5); };
    AskUnitIdTheModuleDoesNotTake();
    host.logs.clear();
    auto passes = [&](int n) {
        for (int i = 0; i < 5 * n; ++i) {
            answer();  // the module answers every poll
            Tick();    // a pass each 1,250 ms
        }
    };
    auto settings = [&] {
        return std::count_if(host.written.begin(), host.written.end(),
                             [](const auto& m) { return m[0] == mailslot::kSendFromAddress; });
    };
    const std::string named =
        "WARNING  unit_id: the module did not take 7 (sent 8 times); it reports 5.";
    passes(kResendsBeforeNaming - 1);
    EXPECT_EQ(host.logs, std::vector<std::string>{});
    passes(1);
    EXPECT_EQ(host.logs, std::vector<std::string>{named});
    passes(kResendsBeforeNaming);
    EXPECT_EQ(settings(), 2 * kResendsBeforeNaming);
    EXPECT_EQ(host.logs, std::vector<std::string>{named});

    catalogue.highSide.unitId->RequestChange("9");
    passes(kResendsBeforeNaming);
    EXPECT_EQ(host.logs.size(), 2u);
    EXPECT_EQ(host.logs.back(),
              "WARNING  unit_id: the module did not take 9 (sent 8 times); it reports 5.");
}

// The re-send pass runs on the clock, not on a count of ticks: whether the
// window's timer comes late or early, a setting the module does not take
// goes again once kResendPassMs has passed since it last went, and never
// sooner; at a healthy pace exactly that far apart.
TEST_F(Px300SessionTest, ResendsKeepTheirPeriodWhateverThePaceOfTheTicks) {
    struct Pace {
        std::uint64_t tickMs;
        std::uint64_t latestMs;  // the longest gap a tick this far apart allows
    };
    for (const Pace pace : {Pace{kTickMs, kResendPassMs}, Pace{1000, kResendPassMs + 1000 - 1},
                            Pace{100, kResendPassMs + 100 - 1}}) {
        Make(0x80);
        AskUnitIdTheModuleDoesNotTake();
        std::vector<std::uint64_t> sentAt;
        const std::uint64_t start = clock.MonotonicMs();
        while (clock.MonotonicMs() - start < 12 * kResendPassMs) {
            ReportUnitId(5);  // the module answers every poll, still reporting 5
            clock.AdvanceMs(pace.tickMs);
            logic->Tick();
            for (const auto& m : host.written) {
                if (m[0] == mailslot::kSendFromAddress) {
                    sentAt.push_back(clock.MonotonicMs());
                }
            }
            host.written.clear();
        }
        ASSERT_GE(sentAt.size(), 5u) << pace.tickMs;
        for (std::size_t i = 1; i < sentAt.size(); ++i) {
            const std::uint64_t gap = sentAt[i] - sentAt[i - 1];
            EXPECT_GE(gap, kResendPassMs) << pace.tickMs << " ms ticks, send " << i;
            EXPECT_LE(gap, pace.latestMs) << pace.tickMs << " ms ticks, send " << i;
        }
    }
}

// Every node falls silent at once (the hub's adapter unplugged): that is
// said instead of the module's silence, nothing of the module is shown,
// and a setting still pending is neither sent nor counted nor named as not
// taken meanwhile; once the bus is back it goes on, counted afresh.
// The adapter pulled with a setting under way: the cause is named once the
// bus has been silent long enough, and the setting ends there, named as not
// sent; nothing of it goes out when the bus is back.
TEST_F(Px300SessionTest, ALostAdapterIsNamedAndEndsTheSettingUnderWay) {
    const auto tick = [&](bool heard) {
        if (heard) {
            source.records.push_back(
                Cooked(0xEFF9, 0x80, {0x1C, 5, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
            source.records.push_back(Cooked(0x1FECA, 0x45, {0x05, 0x45}));
        }
        Tick();
    };
    tick(true);
    catalogue.highSide.unitId->RequestChange("7");
    host.written.clear();
    host.logs.clear();
    auto settings = [&] {
        return std::count_if(host.written.begin(), host.written.end(),
                             [](const auto& m) { return m[0] == mailslot::kSendFromAddress; });
    };
    for (int i = 0; i < 8; ++i) {
        tick(true);
    }
    // Until the bus has been silent for twice the quiet period the cause
    // is not known (and nothing is counted already).
    for (unsigned i = 0; i < 2 * kSilentTicks; ++i) {
        tick(false);
    }
    ASSERT_EQ(host.logs.size(), 2u);
    EXPECT_EQ(host.logs[0],
              "WARNING  No node is heard, the module at SA 128 included: "
              "the adapter of Quexarion is unplugged, or the bus is down");
    EXPECT_EQ(host.logs[1].rfind("WARNING  unit_id = 7 was not sent: the link to the module was "
                                 "lost: no node is heard",
                                 0),
              0u)
        << host.logs[1];
    EXPECT_TRUE(catalogue.highSide.unitId->IsAtPending());
    const auto before = settings();
    ASSERT_GE(before, 1);
    for (unsigned i = 0; i < 12 * kSilentTicks; ++i) {
        tick(false);
    }
    EXPECT_EQ(settings(), before) << "nothing sent while nothing can reach the module";
    EXPECT_FALSE(view.rebootEnabled);
    EXPECT_EQ(TrimBlanks(catalogue.highSide.unitId->ValueText()), "N/A");
    host.logs.clear();
    for (int i = 0; i < 5 * 3; ++i) {
        tick(true);
    }
    EXPECT_EQ(host.logs, std::vector<std::string>{"The module at SA 128 is answering again"});
    EXPECT_EQ(settings(), before) << "nothing asked before the loss goes out after it";
}

TEST_F(Px300SessionTest, ACloneThatRebootsTheModuleFinishesOnceItIsBack) {
    source.records.push_back(Cooked(0xEFF9, 0x80, {0x1C, 7, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    for (int i = 0; i < 4; ++i) {
        Tick();  // the next tick runs the re-send pass
    }
    // Every value already reported when the reboot goes out, on the pass's
    // own tick.
    context->cloning = true;
    context->cloneTaken = 1;  // a clone of one setting
    context->rebootPending = true;
    Tick();
    EXPECT_TRUE(logic->Rebooting());
    EXPECT_TRUE(context->cloning);
    EXPECT_EQ(std::find(host.statuses.begin(), host.statuses.end(), "Finished Cloning"),
              host.statuses.end());
    // An identification from a module that has not restarted (its reset
    // was lost on the way) does not end the reboot: once it is plainly not
    // a reply sent before the reset arrived, the reset goes again.
    const auto resets = [this] {
        int n = 0;
        for (const std::string& frame : Written()) {
            n += frame == "00 80 7F 01 00 06 08 00 FD FF FF FF FF FF FF FF" ? 1 : 0;
        }
        host.written.clear();
        return n;
    };
    EXPECT_EQ(resets(), 1);
    for (unsigned i = 0; i < kResetAgainMs / kTickMs + 2; ++i) {
        source.records.push_back(Cooked(0xFEEB, 0x80, {'P', 'X', '3', '0', '0', '*'}));
        Tick();
        EXPECT_TRUE(logic->Rebooting()) << i;
        EXPECT_TRUE(context->cloning) << i;
    }
    EXPECT_EQ(resets(), 1);
    EXPECT_EQ(host.logs.back(),
              "WARNING  The module at SA 128 has not restarted: its reset is sent again");
    // It starts: its address claim, then its identification and its values.
    source.records.push_back(Cooked(0xEEFF, 0x80, {0, 0, 0, 0, 0, 0, 0, 0}));
    source.records.push_back(Cooked(0xFEEB, 0x80, {'P', 'X', '3', '0', '0', '*'}));
    Tick();
    EXPECT_FALSE(logic->Rebooting());
    source.records.push_back(Cooked(0xEFF9, 0x80, {0x1C, 7, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    for (int i = 0; i < 5; ++i) {
        Tick();
    }
    EXPECT_FALSE(context->cloning);
    EXPECT_EQ(host.statuses.back(), "Finished Cloning");
}

// A channel type reboots the module only once the module reports it: a
// type the module refused reboots nothing, on this tick or at the next
// change of tab.
TEST_F(Px300SessionTest, AChannelTypeRebootsTheModuleOnlyOnceItTookIt) {
    FeedModule();
    Tick();
    const auto resets = [this] {
        int n = 0;
        for (const std::string& frame : Written()) {
            n += frame == "00 80 7F 01 00 06 08 00 FD FF FF FF FF FF FF FF" ? 1 : 0;
        }
        return n;
    };
    ReportItem* type = catalogue.highSide.At(ChannelFamily::kType, 1);
    ASSERT_EQ(type->RequestChange("3"), ChangeResult::kSent);
    NoteChannelItemChange(*context, *type);
    source.records.push_back(Cooked(0xE8F9, 0x80, {1, 0xFF, 0xFF, 0xFF, 0xF9, 0x80, 0xEF, 0}));
    for (int i = 0; i < 4; ++i) {
        Tick();
    }
    logic->TabChanged();
    EXPECT_FALSE(logic->Rebooting());
    EXPECT_EQ(resets(), 0);
    EXPECT_NE(std::find(host.statuses.begin(), host.statuses.end(),
                        "1 - Denied, not sent again: Channel 02 Type (channel_02_type) <3>"),
              host.statuses.end());

    ASSERT_EQ(type->RequestChange("3"), ChangeResult::kSent);
    NoteChannelItemChange(*context, *type);
    Tick();
    EXPECT_FALSE(logic->Rebooting()) << "the module has not reported it yet";
    source.records.push_back(Cooked(0xEFF9, 0x80, {0x1E, 2, 3, 22, 11, 21, 31, 0xFF}));
    Tick();
    EXPECT_TRUE(logic->Rebooting());
    EXPECT_EQ(resets(), 1);
}

// A module that never takes its reset: the reset goes kResetTries times in
// all, then the window says so, and a clone that needed the reboot does not
// read as finished.
TEST_F(Px300SessionTest, AModuleThatNeverRestartsIsSaidAndTheCloneIsNotFinished) {
    source.records.push_back(Cooked(0xEFF9, 0x80, {0x1C, 7, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    for (int i = 0; i < 4; ++i) {
        Tick();
    }
    context->cloning = true;
    context->cloneTaken = 1;
    context->rebootPending = true;
    Tick();
    ASSERT_TRUE(logic->Rebooting());
    host.written.clear();
    int resets = 1;
    for (unsigned i = 0; i < 4 * kResetAgainMs / kTickMs && logic->Rebooting(); ++i) {
        source.records.push_back(Cooked(0xFEEB, 0x80, {'P', 'X', '3', '0', '0', '*'}));
        source.records.push_back(
            Cooked(0xEFF9, 0x80, {0x1C, 7, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
        Tick();
        for (const std::string& frame : Written()) {
            resets += frame.rfind("00 80 7F 01", 0) == 0 ? 1 : 0;
        }
        host.written.clear();
    }
    EXPECT_FALSE(logic->Rebooting());
    EXPECT_EQ(resets, kResetTries);
    for (int i = 0; i < 8; ++i) {
        Tick();
    }
    EXPECT_FALSE(context->cloning);
    EXPECT_EQ(host.statuses.back(),
              "Finished Cloning, 1 line not cloned: the reboot for the channel settings (The "
              "module at SA 128 did not restart after 3 resets)");
    EXPECT_NE(std::find(host.logs.begin(), host.logs.end(),
                        "WARNING  The module at SA 128 did not restart after 3 resets"),
              host.logs.end());
}

// A reset under way when the link to the bus changes (the adapter lost and
// back, perhaps on another vehicle) is never sent again after it, however
// quickly the hub's states came and went: the reboot is said stopped, and
// the identification heard after the return ends nothing.
TEST_F(Px300SessionTest, AResetIsNeverSentAgainAfterTheLinkChanged) {
    const auto status = [&] {
        source.records.push_back(
            Cooked(0xEFF9, 0x80, {0x1C, 7, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    };
    const auto tell = [&](rvc::HubLink link, std::uint32_t epoch) {
        const auto record =
            mailslot::EncodeHubState({link, rvc::HubMute::kTransmitNormally, epoch});
        source.records.push_back({record.begin(), record.end()});
    };
    for (int i = 0; i < 4; ++i) {
        status();
        Tick();
    }
    logic->Reboot();
    ASSERT_TRUE(logic->Rebooting());
    // Lost and back between two ticks: only the epoch tells.
    tell(rvc::HubLink::kAdapterLost, 1);
    tell(rvc::HubLink::kOnBus, 2);
    Tick();
    host.written.clear();
    for (unsigned i = 0; i < 4 * kResetAgainMs / kTickMs; ++i) {
        source.records.push_back(Cooked(0xFEEB, 0x80, {'P', 'X', '3', '0', '0', '*'}));
        status();
        Tick();
    }
    for (const std::string& frame : Written()) {
        EXPECT_NE(frame.rfind("00 80 7F 01", 0), 0u) << "a reset after the return: " << frame;
    }
    EXPECT_FALSE(logic->Rebooting());
    EXPECT_NE(std::find_if(host.logs.begin(), host.logs.end(),
                           [](const std::string& line) {
                               return line.rfind(
                                          "WARNING  Reboot stopped: the link to the "
                                          "module was lost",
                                          0) == 0;
                           }),
              host.logs.end());
}

TEST_F(Px300SessionTest, ReadinessEnablesTheModuleControls) {
    Tick();
    EXPECT_FALSE(view.moduleControls);
    EXPECT_EQ(host.statuses.back(), "Initializing Instance Data");
    FeedModule();
    Tick();
    EXPECT_TRUE(view.moduleControls);
    // Water heater 3, air heater 4 and thermostat 6 all present: every row.
    EXPECT_EQ(view.serialRows.size(), 15u);
    // The profiles and the thermostat re-targeting ran on the same tick.
    EXPECT_EQ(catalogue.climate.opmode[0]->CommandSpec(), "1FEF9 15 FF 2 1");
    EXPECT_EQ(catalogue.highSide.At(ChannelFamily::kLoadState, 1)->CommandSpec(), "1FFBC 16 FF 3");
}

// The module stops answering mid-run: 5 s later the window says so, shows
// none of its values (the LIN connection included) and offers no reboot;
// nothing reads "Ready" meanwhile. When it answers again that is said too.
// A module answering every tick's polls is never taken for a silent one.
TEST_F(Px300SessionTest, AModuleThatStopsAnsweringIsSaidAndItsValuesAreNotShown) {
    ReportItem* lin = context->Find("LIN_bus_connection");
    ReportItem* hour = context->Find("exerciser_hour");
    ASSERT_NE(lin, nullptr);
    ASSERT_NE(hour, nullptr);
    for (int i = 0; i < 4 * static_cast<int>(kSilentTicks); ++i) {
        FeedModule();
        Tick();
    }
    ASSERT_TRUE(view.moduleControls);
    EXPECT_FALSE(logic->ModuleQuiet());
    EXPECT_TRUE(host.logs.empty());
    EXPECT_EQ(TrimBlanks(lin->ValueText()), "Connected");
    host.statuses.clear();
    for (unsigned i = 1; i < kSilentTicks; ++i) {
        Tick();
    }
    EXPECT_TRUE(host.statuses.empty() ||
                host.statuses.back() != "The module at SA 128 is not answering");
    Tick();
    EXPECT_EQ(host.statuses.back(), "The module at SA 128 is not answering");
    EXPECT_EQ(host.logs,
              std::vector<std::string>{"WARNING  The module at SA 128 is not answering"});
    EXPECT_FALSE(view.rebootEnabled);
    EXPECT_EQ(TrimBlanks(lin->ValueText()), "N/A");
    EXPECT_EQ(TrimBlanks(hour->ValueText()), "N/A");
    EXPECT_EQ(ChannelComboEntries(catalogue)[1], "02: N/A");
    for (int i = 0; i < 40; ++i) {
        Tick();
    }
    for (const std::string& status : host.statuses) {
        EXPECT_EQ(status.find("Ready"), std::string::npos);
        EXPECT_EQ(status.find("Updating"), std::string::npos);
    }
    FeedModule();
    Tick();
    EXPECT_EQ(host.logs.back(), "The module at SA 128 is answering again");
    EXPECT_TRUE(view.rebootEnabled);
    EXPECT_EQ(TrimBlanks(lin->ValueText()), "Connected");
    EXPECT_FALSE(logic->ModuleQuiet());
}

// Silent from the start: the window does not wait on "Initializing
// Instance Data" for ever, and the Outputs box shows no raw no-data value.
TEST_F(Px300SessionTest, AModuleSilentFromTheStartIsSaid) {
    for (unsigned i = 0; i <= kSilentTicks; ++i) {
        Tick();
    }
    EXPECT_EQ(host.statuses.back(), "The module at SA 128 is not answering");
    EXPECT_FALSE(view.rebootEnabled);
    for (int i = 0; i < 20; ++i) {
        Tick();
    }
    EXPECT_EQ(host.statuses.back(), "The module at SA 128 is not answering");
    EXPECT_EQ(ChannelComboEntries(catalogue)[0], "01: N/A");
}

// A "no data" answer for a value shows it as not available; an error code
// keeps its own text.
TEST_F(Px300SessionTest, ANoDataAnswerShowsTheValueAsNotAvailable) {
    FeedModule();
    Tick();
    ReportItem* hour = context->Find("exerciser_hour");
    ReportItem* minute = context->Find("exerciser_minute");
    ReportItem* armed = context->Find("exerciser_armed");
    EXPECT_EQ(TrimBlanks(hour->ValueText()), "6");
    EXPECT_EQ(TrimBlanks(minute->ValueText()), "30");
    source.records.push_back(
        Cooked(0xEFF9, 0x80, {0x12, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF}));
    Tick();
    EXPECT_EQ(TrimBlanks(hour->ValueText()), "N/A");
    EXPECT_EQ(TrimBlanks(minute->ValueText()), "Err");
    EXPECT_EQ(TrimBlanks(armed->ValueText()), "N/A");
    EXPECT_FALSE(hour->HasValue());
}

// A module that announces itself again has restarted: what it reported
// before is shown as not available until it reports it again.
TEST_F(Px300SessionTest, ARestartShowsTheValuesAsNotAvailableUntilHeardAgain) {
    FeedModule();
    Tick();
    ReportItem* hour = context->Find("exerciser_hour");
    ASSERT_EQ(TrimBlanks(hour->ValueText()), "6");
    source.records.push_back(Cooked(0xEEFF, 0x80, {1, 2, 3, 4, 5, 6, 7, 8}));
    Tick();
    EXPECT_EQ(TrimBlanks(hour->ValueText()), "N/A");
    EXPECT_FALSE(hour->HasValue());
    ASSERT_FALSE(host.logs.empty());
    EXPECT_EQ(host.logs.back(), "The module at SA 128 has started again: its values are read anew");
    FeedModule();
    Tick();
    EXPECT_EQ(TrimBlanks(hour->ValueText()), "6");
}

TEST_F(Px300SessionTest, SerialItemsFollowTheInstancesACloneSetsAndTheirLinesWaitForThem) {
    FeedModule();
    Tick();
    ReportItem& mode = *catalogue.serial[SerialItem::kWaterHeaterMode];
    ASSERT_EQ(mode.MonitorSpec(), "1FFF7:03 [B2]");
    host.written.clear();
    ApplyCloneText(*context,
                   ":PX300SET [truma_wtrh_instance  ] TO <  9>\r\n"
                   ":PX300SET [wh_operatingmode  ] TO <1>\r\n",
                   [this](ReportItem&) { logic->FollowSerialInstances(); });
    EXPECT_EQ(Written(),
              (std::vector<std::string>{"01 F9 80 EF 00 00 06 08 00 32 FF 09 FF FF FF FF FF"}));
    EXPECT_EQ(mode.MonitorSpec(), "1FFF7:09 [B2]");
    host.written.clear();
    auto settings = [this] {
        std::vector<std::string> out;
        for (const auto& m : host.written) {
            if (m[0] == mailslot::kSendFromAddress) {
                out.push_back(Hex(m));
            }
        }
        host.written.clear();
        return out;
    };

    // The mode waits, through a re-send pass, until the module reports the
    // new instance: neither the water heater at 3 nor one already at 9 may
    // take it before. Then it goes to 9, once.
    for (int i = 0; i < 5; ++i) {
        Tick();
    }
    EXPECT_EQ(settings(),
              (std::vector<std::string>{"01 F9 80 EF 00 00 06 08 00 32 FF 09 FF FF FF FF FF"}));
    source.records.push_back(Cooked(0xEFF9, 0x80, {0x33, 2, 9, 4, 0x01, 6, 50, 0x15}));
    for (int i = 0; i < 5; ++i) {
        Tick();
    }
    EXPECT_EQ(settings(),
              (std::vector<std::string>{"01 F9 F6 FF 01 00 06 08 00 09 01 FF FF FF FF FF FF"}));
    EXPECT_EQ(mode.MonitorSpec(), "1FFF7:09 [B2]");

    // Instances moved by the module itself are followed on the next tick.
    source.records.push_back(Cooked(0xEFF9, 0x80, {0x33, 2, 5, 4, 0x01, 6, 50, 0x15}));
    Tick();
    EXPECT_EQ(mode.MonitorSpec(), "1FFF7:05 [B2]");
}

// The clone's own frames: what it wrote from the tool's address.
class Px300SessionCloneTest : public Px300SessionTest {
  protected:
    void SetUp() override {
        Px300SessionTest::SetUp();
        FeedModule();
        Tick();
        host.written.clear();
    }
    void Ticks(int n) {
        for (int i = 0; i < n; ++i) {
            Tick();
        }
    }
    void Report(std::vector<std::uint8_t> page) {
        source.records.push_back(Cooked(0xEFF9, 0x80, std::move(page)));
    }
    void Identify() { source.records.push_back(Cooked(0xFEEB, 0x80, {'P', 'X', '3', '0', '0'})); }
    // The module starts again: its address claim, then its identification.
    void Restart() {
        source.records.push_back(Cooked(0xEEFF, 0x80, {0, 0, 0, 0, 0, 0, 0, 0}));
        Identify();
    }
    // The data bytes of every setting written since the last look.
    std::vector<std::string> Settings() {
        std::vector<std::string> out;
        for (const auto& written : host.written) {
            // Bare before the registration's answer, stamped after it.
            const auto stamped = mailslot::DecodeSendInEpoch(written);
            const std::vector<std::uint8_t> m =
                stamped
                    ? std::vector<std::uint8_t>(stamped->request.begin(), stamped->request.end())
                    : written;
            if (m[0] == mailslot::kSendFromAddress) {
                out.push_back(Hex(std::vector<std::uint8_t>(m.begin() + 9, m.end())));
            }
        }
        host.written.clear();
        return out;
    }
    bool Said(const std::string& text) const {
        return std::find(host.statuses.begin(), host.statuses.end(), text) != host.statuses.end();
    }
};

// Channel 9 is a dimmer; the file makes it a DC motor, whose reverse dead
// time is tenths of a second. The value waits for the type and then goes
// as raw 41, not as the 4 the dimmer's whole numbers would make of it.
TEST_F(Px300SessionCloneTest, ADataValueGoesWithTheProfileOfTheTypeTheCloneSets) {
    ApplyCloneText(*context,
                   ":PX300SET [channel_09_type  ] TO <10>\r\n"
                   ":PX300SET [channel_09_data_2  ] TO <4.1 s>\r\n");
    EXPECT_EQ(Settings(), std::vector<std::string>{"1F 09 0A FF FF FF FF FF"});
    Tick();
    ASSERT_TRUE(logic->Rebooting());
    Restart();
    Report({0x1E, 9, 10, 29, 11, 21, 31, 0xFF});
    Ticks(5);
    EXPECT_EQ(Settings(), std::vector<std::string>{"1F 09 FF FF FF 29 FF FF"});
    EXPECT_FALSE(Said("Finished Cloning"));
    Report({0x1E, 9, 10, 29, 11, 41, 31, 0xFF});
    Ticks(5);
    EXPECT_TRUE(Settings().empty());
    EXPECT_EQ(host.statuses.back(), "Finished Cloning");
}

// The clone's reboot brings the module back with its factory settings: a
// value it had already reported is checked again, and sent again.
TEST_F(Px300SessionCloneTest, AfterAResetEveryLoadedValueIsCheckedAgain) {
    ApplyCloneText(*context,
                   ":PX300SET [channel_01_type  ] TO <1>\r\n"
                   ":PX300SET [unit_id  ] TO <9>\r\n");
    Settings();
    Report({0x1C, 9, 0x05, 0x00, 0xFF, 0xFF, 0xFF, 0xFF});
    Tick();
    ASSERT_TRUE(logic->Rebooting());
    // Taken, as the page's refresh finds it.
    EXPECT_TRUE(catalogue.highSide.unitId->IsAtPending());
    Restart();
    Report({0x1C, 1, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF});
    Report({0x1E, 1, 1, 21, 11, 21, 31, 0xFF});
    Ticks(5);
    EXPECT_EQ(Settings(), std::vector<std::string>{"1D 09 FF FF FF FF FF FF"});
    EXPECT_FALSE(Said("Finished Cloning"));
    Report({0x1C, 9, 0x05, 0x00, 0xFF, 0xFF, 0xFF, 0xFF});
    Ticks(5);
    EXPECT_EQ(host.statuses.back(), "Finished Cloning");

    // A module that starts up again on its own (its address claim) is
    // checked again too: nothing counts from before it.
    ApplyCloneText(*context, ":PX300SET [unit_id  ] TO <9>\r\n");
    source.records.push_back(Cooked(0xEEFF, 0x80, {0, 0, 0, 0, 0, 0, 0, 0}));
    Ticks(5);
    EXPECT_TRUE(context->cloning);
    Report({0x1C, 9, 0x05, 0x00, 0xFF, 0xFF, 0xFF, 0xFF});
    Ticks(5);
    EXPECT_FALSE(context->cloning);
}

// The outcome, with the lines that were not cloned, outlasts the hub's
// identification polls and a module's repeated fault report, until the
// technician's next action.
TEST_F(Px300SessionCloneTest, TheOutcomeStaysUntilTheNextAction) {
    ApplyCloneText(*context,
                   ":PX300SET [unit_id  ] TO <9>\r\n"
                   ":PX300SET [LIN_frame_interval  ] TO <fast>\r\n"
                   ":PX300SET [channel_03_type  ] TO <19>\r\n");
    Report({0x1C, 9, 0x05, 0x00, 0xFF, 0xFF, 0xFF, 0xFF});
    Ticks(5);
    const std::string outcome =
        "Finished Cloning, 2 lines not cloned: LIN_frame_interval <fast>; channel_03_type <19>";
    ASSERT_EQ(host.statuses.back(), outcome);
    EXPECT_EQ(host.logs.back(), outcome);
    // Ten seconds: an identification every 2.5 s, a fault report every second.
    for (int tick = 1; tick <= 40; ++tick) {
        if (tick % 10 == 0) {
            Identify();
        }
        if (tick % 4 == 0) {
            source.records.push_back(
                Cooked(0xFECA, 0x80, {0x04, 0xFF, 0x01, 0x0F, 0x06, 0x01, 0xFF, 0xFF}));
        }
        Tick();
    }
    EXPECT_EQ(host.statuses.back(), outcome);
    EXPECT_EQ(view.productId, "PX300");

    // The next action replaces it; a reboot still ends in "Ready".
    logic->Reboot();
    EXPECT_EQ(host.statuses.back(), "Rebooting Device at SA 128");
    Restart();
    FeedModule();
    Tick();
    EXPECT_EQ(host.statuses.back(), "Ready");
}

// A setting the module refuses is named once, not sent again, and counted
// as not cloned.
TEST_F(Px300SessionCloneTest, ARefusedSettingIsNamedAndNotResentWithoutEnd) {
    ApplyCloneText(*context, ":PX300SET [unit_id  ] TO <9>\r\n");
    auto refuse = [&] {
        source.records.push_back(Cooked(0xE8F9, 0x80, {1, 0xFF, 0xFF, 0xFF, 0xF9, 0x80, 0xEF, 0}));
    };
    int sends = static_cast<int>(Settings().size());
    for (int pass = 0; pass < 10; ++pass) {
        refuse();
        Ticks(5);
        const int more = static_cast<int>(Settings().size());
        if (more == 0) {
            break;
        }
        sends += more;
    }
    EXPECT_EQ(sends, 1);
    EXPECT_FALSE(Said("1 - Denied: Unit ID (unit_id) <9>"));
    EXPECT_TRUE(Said("1 - Denied, not sent again: Unit ID (unit_id) <9>"));
    const std::string outcome =
        "Finished Cloning, 1 line not cloned: unit_id <9> (refused by the module)";
    EXPECT_EQ(host.statuses.back(), outcome);
    EXPECT_TRUE(catalogue.highSide.unitId->IsAtPending());

    // An acknowledgement of another sender's write does not hide it.
    refuse();
    Tick();
    EXPECT_EQ(host.statuses.back(), outcome);
}

// Every program sends from the hub's address: a refusal the hub says is
// another program's, or may be, names no setting of the clone; one it lays
// on the clone's write alone does.
TEST_F(Px300SessionCloneTest, ARefusalIsNamedOnlyWhenTheHubLaysItOnOurWrite) {
    ApplyCloneText(*context, ":PX300SET [unit_id  ] TO <9>\r\n");
    const auto refuse = [&](qx::rvc::RefusalOwner whose) {
        const auto word = mailslot::EncodeRefusalOwner({whose, 0x80, 0xEF80});
        source.records.emplace_back(word.begin(), word.end());
        source.records.push_back(Cooked(0xE8F9, 0x80, {1, 0xFF, 0xFF, 0xFF, 0xF9, 0x80, 0xEF, 0}));
    };
    const std::string named = "1 - Denied, not sent again: Unit ID (unit_id) <9>";
    for (const auto whose : {qx::rvc::RefusalOwner::kOthers, qx::rvc::RefusalOwner::kShared}) {
        refuse(whose);
        Ticks(2);
        EXPECT_FALSE(Said(named));
        EXPECT_FALSE(Said("1 - Denied: one of Unit ID (unit_id) <9>"));
    }
    EXPECT_TRUE(Said("1 - Denied: PGN 0EF80, no setting sent from here waits on it"));
    EXPECT_TRUE(Said("1 - Denied: PGN 0EF80, another program's write may be the one refused"));
    refuse(qx::rvc::RefusalOwner::kOwn);
    Ticks(2);
    EXPECT_TRUE(Said(named));
}

// A module that falls silent during a clone, also one that never comes back
// from the clone's reboot: the status line says so.
TEST_F(Px300SessionCloneTest, ASilentModuleDuringACloneIsReported) {
    const struct {
        const char* line;
        bool reboots;
    } cases[] = {{":PX300SET [unit_id  ] TO <9>\r\n", false},
                 {":PX300SET [channel_03_type  ] TO <2>\r\n", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        SetUp();
        ApplyCloneText(*context, c.line);
        // The module's last word, on the tick that reboots it.
        Report({0x1C, 1, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF});
        Tick();
        EXPECT_EQ(logic->Rebooting(), c.reboots);
        Ticks(static_cast<int>(kSilentTicks) - 1);
        EXPECT_FALSE(Said("The module at SA 128 is not answering"));
        Tick();
        EXPECT_EQ(host.statuses.back(), "The module at SA 128 is not answering");
        EXPECT_TRUE(context->cloning);
    }
}

// The adapter pulled during a clone: the clone ends, not complete, naming
// what the module was seen to hold, and does not go on (nor finish) when
// the bus is back, whatever the module answering then reports.
TEST_F(Px300SessionCloneTest, ALostAdapterEndsTheCloneNotComplete) {
    ApplyCloneText(*context, ":PX300SET [unit_id  ] TO <9>\r\n");
    ASSERT_TRUE(context->cloning);
    for (unsigned i = 0; i < kSilentTicks / 2; ++i) {
        Report({0x1C, 1, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF});
        source.records.push_back(Cooked(0x1FECA, 0x45, {0x05, 0x45}));
        Tick();
    }
    host.logs.clear();
    Ticks(static_cast<int>(3 * kSilentTicks));
    EXPECT_FALSE(context->cloning);
    EXPECT_TRUE(Said("Cloning not complete: the link to the module was lost"));
    ASSERT_GE(host.logs.size(), 3u);
    EXPECT_EQ(host.logs[1].rfind("WARNING  Cloning stopped: the link to the module was lost", 0),
              0u)
        << host.logs[1];
    EXPECT_EQ(host.logs[2], "The module was not seen to hold any setting of the file.");
    Settings();
    for (int i = 0; i < 20; ++i) {
        Report({0x1C, 1, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF});
        source.records.push_back(Cooked(0x1FECA, 0x45, {0x05, 0x45}));
        Tick();
    }
    EXPECT_TRUE(Settings().empty()) << "nothing of the clone goes out after the loss";
    EXPECT_FALSE(context->cloning);
    EXPECT_FALSE(Said("Finished Cloning"));
}

// While the hub holds the program's frames back (its Mute Mode), the clone
// and the setting under way end, each named with the reason; a setting, an
// action and a reboot asked meanwhile are named and never handed to it;
// the module, still heard, is not blamed; and nothing of it goes out once
// the hub sends again.
TEST_F(Px300SessionCloneTest, WhileTheHubHoldsFramesBackNothingIsHandedToItAndAllIsNamed) {
    const auto tell = [&](rvc::HubMute mute) {
        const auto record = mailslot::EncodeHubState({rvc::HubLink::kOnBus, mute});
        source.records.emplace_back(record.begin(), record.end());
    };
    const auto heard = [&](int ticks) {
        for (int i = 0; i < ticks; ++i) {
            Report({0x1C, 1, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF});
            source.records.push_back(Cooked(0x1FECA, 0x45, {0x05, 0x45}));
            Tick();
        }
    };
    const std::string why = "Quexarion is set to Transmit Nothing (Mute Mode)";
    ApplyCloneText(*context, ":PX300SET [unit_id  ] TO <9>\r\n");
    ASSERT_TRUE(context->cloning);
    heard(6);
    ASSERT_FALSE(Settings().empty()) << "the clone's setting went out";
    host.logs.clear();
    tell(rvc::HubMute::kTransmitNothing);
    heard(1);
    EXPECT_FALSE(context->cloning);
    EXPECT_TRUE(Said("Cloning not complete: " + why));
    ASSERT_GE(host.logs.size(), 3u);
    EXPECT_EQ(host.logs[0], "WARNING  Cloning stopped: " + why +
                                ". The clone is not complete, and it does not go on when "
                                "Quexarion sends again.");
    EXPECT_EQ(host.logs.back(), "WARNING  unit_id = 9 was not sent: " + why +
                                    ". It is not sent when Quexarion sends again: set it again "
                                    "then.");

    host.logs.clear();
    catalogue.highSide.unitId->RequestChange("7");
    logic->Reboot();
    heard(1);
    EXPECT_EQ(host.logs, (std::vector<std::string>{
                             "WARNING  Reboot was not sent: " + why + ".",
                             "WARNING  unit_id = 7 was not sent: " + why +
                                 ". It is not sent when Quexarion sends again: set it again then.",
                         }));
    EXPECT_TRUE(Settings().empty()) << "nothing handed to a hub that holds it back";
    host.logs.clear();
    heard(static_cast<int>(4 * kSilentTicks));
    for (const std::string& line : host.logs) {
        ADD_FAILURE() << "nothing more to say while the module is heard: " << line;
    }
    tell(rvc::HubMute::kTransmitNormally);
    heard(static_cast<int>(2 * kSilentTicks));
    EXPECT_TRUE(Settings().empty()) << "nothing asked meanwhile goes out after";
    EXPECT_TRUE(host.logs.empty());
}

// A setting pressed just as the hub stopped sending (before its word on
// that reached the program) is refused at its gate: it ends at once, named
// with the hub's reason, and is not sent again; a refused frame with
// nothing under way (a poll) is said once while the reason lasts.
TEST_F(Px300SessionCloneTest, WhatTheHubsGateRefusedIsNamedAtOnceWithItsReason) {
    const struct {
        rvc::NotSent why;
        rvc::HubState state;
        std::string text;
    } cases[] = {
        {rvc::NotSent::kNotConnected,
         {rvc::HubLink::kNotConnected, rvc::HubMute::kTransmitNormally, 2},
         "Quexarion is not connected to the bus"},
        {rvc::NotSent::kAdapterLost,
         {rvc::HubLink::kAdapterLost, rvc::HubMute::kTransmitNormally, 2},
         "Quexarion has lost its adapter"},
        {rvc::NotSent::kMuted,
         {rvc::HubLink::kOnBus, rvc::HubMute::kHousekeepingOnly, 2},
         "Quexarion is set to Transmit Housekeeping Messages Only (Mute Mode)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        source.records.clear();
        Make(0x80);
        const auto heard = [&](int ticks) {
            for (int i = 0; i < ticks; ++i) {
                Report({0x1C, 1, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF});
                source.records.push_back(Cooked(0x1FECA, 0x45, {0x05, 0x45}));
                Tick();
            }
        };
        const auto refuse = [&] {
            const auto record = mailslot::EncodeSendRefused(
                {.why = c.why, .state = c.state, .dgn = 0x1FF9F, .source = kToolSourceAddress});
            source.records.emplace_back(record.begin(), record.end());
        };
        source.records.push_back(Registered(9));
        heard(2);
        catalogue.highSide.unitId->RequestChange("7");
        heard(1);
        ASSERT_FALSE(Settings().empty()) << "the setting went out";
        host.logs.clear();
        refuse();
        Tick();
        const std::string notSent =
            "WARNING  unit_id = 7 was not sent: " + c.text +
            ". It is not sent when Quexarion sends again: set it again then.";
        EXPECT_NE(std::find(host.logs.begin(), host.logs.end(), notSent), host.logs.end());
        EXPECT_TRUE(catalogue.highSide.unitId->IsAtPending());

        // A poll refused twice: said once.
        refuse();
        refuse();
        heard(1);
        EXPECT_EQ(std::count(host.logs.begin(), host.logs.end(),
                             "WARNING  A frame was not sent: " + c.text + "."),
                  1);
        heard(8);
        EXPECT_TRUE(Settings().empty()) << "nothing refused goes again";
    }
}

// Every RV-C thermostat command written: "instance set-point-low ..." as
// data bytes, for the frames on DGN 1FEF9.
std::vector<std::string> ThermostatCommands(std::vector<std::vector<std::uint8_t>>& written) {
    std::vector<std::string> out;
    for (const auto& m : written) {
        if (m.size() >= 17 && m[0] == mailslot::kSendFromAddress && m[2] == 0xF9 && m[3] == 0xFE &&
            m[4] == 0x01) {
            out.push_back(Hex(std::vector<std::uint8_t>(m.begin() + 9, m.end())));
        }
    }
    return out;
}

// The target's channel 1 has instance 21 (0x15); the file gives it 31
// (0x1F) and sets thermostat 1. Nothing goes to 21, nor to 31 before the
// module has it; once it does the thermostat goes, and when the module
// loses it again the pending value waits instead of following.
TEST_F(Px300SessionCloneTest, AThermostatLineGoesOnlyToTheInstanceTheFileSets) {
    ApplyCloneText(*context,
                   ":PX300SET [thermostat_01_opmode  ] TO <2>\r\n"
                   ":PX300SET [thermoheat_01_set_point  ] TO <72.16>\r\n"
                   ":PX300SET [channel_01_instance  ] TO <31>\r\n");
    std::vector<std::string> thermostat = ThermostatCommands(host.written);
    EXPECT_EQ(Settings(), std::vector<std::string>{"1F 01 FF 1F FF FF FF FF"});
    Tick();
    ASSERT_TRUE(logic->Rebooting());
    Restart();
    Report({0x1E, 1, 1, 21, 11, 21, 31, 0xFF});  // back with its old instance
    Ticks(10);
    auto more = ThermostatCommands(host.written);
    thermostat.insert(thermostat.end(), more.begin(), more.end());
    EXPECT_TRUE(thermostat.empty()) << thermostat.front();
    host.written.clear();
    Restart();
    Report({0x1E, 1, 1, 31, 11, 21, 31, 0xFF});
    Ticks(10);
    thermostat = ThermostatCommands(host.written);
    ASSERT_GE(thermostat.size(), 2u);
    EXPECT_EQ(thermostat[0], "1F F2 FF FF FF FF FF FF");
    EXPECT_EQ(thermostat[1], "1F FF FF EA 24 FF FF FF");
    for (const std::string& frame : thermostat) {
        EXPECT_EQ(frame.rfind("1F ", 0), 0u) << frame;
    }
    host.written.clear();
    // The module loses the instance before it reported the thermostat: the
    // re-send pass does not follow it to 21.
    Report({0x1E, 1, 1, 21, 11, 21, 31, 0xFF});
    Ticks(10);
    EXPECT_TRUE(ThermostatCommands(host.written).empty());
    EXPECT_TRUE(context->cloning);
}

// A thermostat's instance is its channel's, as the module reports it: a
// set point asked for while the module is silent (its channel's instance
// forgotten) waits, said once, and never goes to instance 0xFF, which
// would reach every thermostat; back, it goes to the instance reported.
TEST_F(Px300SessionCloneTest, AThermostatSettingWaitsForAForgottenInstance) {
    Report({0x1E, 1, 1, 21, 11, 21, 31, 0xFF});
    Ticks(2);
    Ticks(static_cast<int>(kSilentTicks) + 1);
    ASSERT_TRUE(logic->ModuleQuiet());
    host.written.clear();
    host.logs.clear();
    catalogue.climate.setPoint[0]->RequestChange("72.16");
    Ticks(20);
    EXPECT_TRUE(ThermostatCommands(host.written).empty()) << ThermostatCommands(host.written)[0];
    const std::string waits = "WARNING  " + catalogue.climate.setPoint[0]->Name() +
                              " is not sent: the module has not reported its instance since it "
                              "was forgotten; it goes once the module reports it.";
    EXPECT_EQ(std::count(host.logs.begin(), host.logs.end(), waits), 1)
        << ::testing::PrintToString(host.logs);
    Report({0x1E, 1, 1, 21, 11, 21, 31, 0xFF});
    Ticks(10);
    const auto thermostat = ThermostatCommands(host.written);
    ASSERT_FALSE(thermostat.empty());
    for (const std::string& frame : thermostat) {
        EXPECT_EQ(frame.rfind("15 ", 0), 0u) << frame;
    }
}

// Channel 5 is an awning: its extend time is whole seconds. A DC motor's
// ramp time of 17.9 s, its type line deleted, is named, never sent as 18.
TEST_F(Px300SessionCloneTest, ADataValueWithoutItsTypeGoesOnlyWhenTheProfileHoldsItExactly) {
    Report({0x1E, 5, 13, 25, 11, 21, 31, 0xFF});
    Tick();
    const struct {
        const char* line;
        std::vector<std::string> sent;
    } cases[] = {
        {":PX300SET [channel_05_data_3  ] TO <17.9 s>\r\n", {}},
        {":PX300SET [channel_05_data_3  ] TO <18 s>\r\n", {"1F 05 FF FF FF FF 12 FF"}},
        {":PX300SET [channel_05_data_2  ] TO <4.1 s>\r\n", {"1F 05 FF FF FF 29 FF FF"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ApplyCloneText(*context, c.line);
        EXPECT_EQ(Settings(), c.sent);
        if (c.sent.empty()) {
            EXPECT_EQ(CloneOutcome(*context),
                      "Nothing cloned, 1 line not cloned: channel_05_data_3 <17.9 s> (the "
                      "setting does not hold this value exactly; the nearest are 17 s and 18 s)");
        }
    }
}

// A type given twice reboots the module once, for the last line, however
// long the window stays open.
TEST_F(Px300SessionCloneTest, ANameGivenTwiceIsSentOnceAndNeverAlternates) {
    ApplyCloneText(*context,
                   ":PX300SET [channel_03_type  ] TO <9>\r\n"
                   ":PX300SET [unit_id  ] TO <37>\r\n"
                   ":PX300SET [channel_03_type  ] TO <5>\r\n"
                   ":PX300SET [unit_id  ] TO <40>\r\n");
    std::vector<std::string> sent = Settings();
    int reboots = 0;
    for (int tick = 0; tick < 320; ++tick) {  // 80 s
        for (const auto& m : host.written) {
            reboots += m[0] == mailslot::kSendFrame && m[1] == 0x80 && m[2] == 0x7F ? 1 : 0;
        }
        auto more = Settings();
        sent.insert(sent.end(), more.begin(), more.end());
        if (logic->Rebooting()) {
            Restart();
            Report({0x1E, 3, 5, 23, 11, 21, 31, 0xFF});
            Report({0x1C, 40, 0x05, 0x00, 0xFF, 0xFF, 0xFF, 0xFF});
        }
        Tick();
    }
    EXPECT_EQ(sent,
              (std::vector<std::string>{"1F 03 05 FF FF FF FF FF", "1D 28 FF FF FF FF FF FF"}));
    EXPECT_EQ(reboots, 1);
    EXPECT_FALSE(context->cloning);
    EXPECT_TRUE(
        Said("Finished Cloning, 2 lines not cloned: channel_03_type <9> (set again by a "
             "later line); unit_id <37> (set again by a later line)"));
}

// A refusal names a setting only when one write on its DGN waits, and one
// that is not pending is never named.
TEST_F(Px300SessionCloneTest, ARefusalIsNamedOnlyWhenOneWriteWaits) {
    auto unit = [this]() -> ReportItem& { return *catalogue.highSide.unitId; };
    auto interval = [this]() -> ReportItem& {
        return *catalogue.serial[SerialItem::kLinFrameInterval];
    };
    const std::vector<std::uint8_t> nak = {1, 0xFF, 0xFF, 0xFF, 0xF9, 0x80, 0xEF, 0};
    const struct {
        const char* what;
        std::function<void()> writes;
        const char* status;
    } cases[] = {
        {"one write", [&] { unit().RequestChange("9"); },
         "1 - Denied, not sent again: Unit ID (unit_id) <9>"},
        {"two writes on the DGN",
         [&] {
             unit().RequestChange("9");
             interval().RequestChange("6");
         },
         "1 - Denied: one of Unit ID (unit_id) <9>, LIN Frame Interval (LIN_frame_interval) <6>"},
        {"a write the module has already taken",
         [&] {
             unit().RequestChange("9");
             Report({0x1C, 9, 0x05, 0x00, 0xFF, 0xFF, 0xFF, 0xFF});
             Tick();
         },
         "1 - Denied: PGN 0EF80, no setting sent from here waits on it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        c.writes();
        source.records.push_back(Cooked(0xE8F9, 0x80, nak));
        Tick();
        EXPECT_EQ(host.statuses.back(), c.status);
    }
    // A refusal that names no setting is never counted against one.
    SetUp();
    for (int n = 0; n < 8; ++n) {
        unit().RequestChange("9");
        interval().RequestChange("6");
        source.records.push_back(Cooked(0xE8F9, 0x80, nak));
        Tick();
        context->writeAnswers.Clear();
    }
    EXPECT_FALSE(unit().IsAtPending());
    EXPECT_FALSE(interval().IsAtPending());
}

// A module that refuses every setting of a clone 1.5 s after it went, later
// than the re-send pass: once a refusal could answer both writes, they go
// again one at a time, so a later refusal names one, and the clone ends
// with both named.
TEST_F(Px300SessionCloneTest, ARefusalOfSeveralWritesIsSettledOneWriteAtATime) {
    const std::vector<std::uint8_t> nak = {1, 0xFF, 0xFF, 0xFF, 0xF9, 0x80, 0xEF, 0};
    constexpr int kRefusalTicks = 6;
    ApplyCloneText(*context,
                   ":PX300SET [unit_id  ] TO <9>\r\n"
                   ":PX300SET [LIN_frame_interval  ] TO <6>\r\n");
    std::vector<int> refusals;  // the tick each comes on
    bool refused = false;
    std::size_t most_at_once = 0;  // writes sent on one tick once one was refused
    for (int tick = 0; tick < 160 && context->cloning; ++tick) {  // 40 s
        const std::vector<std::string> sent = Settings();
        if (refused) {
            most_at_once = std::max(most_at_once, sent.size());
        }
        refusals.insert(refusals.end(), sent.size(), tick + kRefusalTicks);
        for (const int due : refusals) {
            if (due == tick) {
                source.records.push_back(Cooked(0xE8F9, 0x80, nak));
                refused = true;
            }
        }
        Tick();
    }
    EXPECT_EQ(most_at_once, 1u);
    EXPECT_TRUE(Said("1 - Denied, not sent again: Unit ID (unit_id) <9>"));
    EXPECT_TRUE(Said("1 - Denied, not sent again: LIN Frame Interval (LIN_frame_interval) <6>"));
    EXPECT_FALSE(context->cloning);
    EXPECT_EQ(host.statuses.back(),
              "Finished Cloning, 2 lines not cloned: LIN_frame_interval <6> (refused by the "
              "module); unit_id <9> (refused by the module)");
}

// A module slower to refuse than the re-send pass: the setting has gone
// again before the refusal comes. The refusal is laid on it all the same,
// named once, and the setting goes no more.
TEST_F(Px300SessionCloneTest, ARefusalSlowerThanTheResendPassIsStillLaidOnTheSetting) {
    catalogue.highSide.unitId->RequestChange("9");
    Ticks(6);  // 1.5 s: one pass of the re-send timer
    ASSERT_EQ(Settings(),
              (std::vector<std::string>{"1D 09 FF FF FF FF FF FF", "1D 09 FF FF FF FF FF FF"}));
    source.records.push_back(Cooked(0xE8F9, 0x80, {1, 0xFF, 0xFF, 0xFF, 0xF9, 0x80, 0xEF, 0}));
    Tick();
    EXPECT_EQ(host.statuses.back(), "1 - Denied, not sent again: Unit ID (unit_id) <9>");
    Ticks(40);
    EXPECT_TRUE(Settings().empty());
    EXPECT_TRUE(catalogue.highSide.unitId->IsAtPending());
}

// Done before the module has reported the file's values: the log keeps
// what was left, and says when the module is not answering.
// Closed during a clone: what was left is said, and why the module was
// silent only as far as it is known: the module is blamed only where the
// bus was heard without it.
TEST_F(Px300SessionCloneTest, DoneDuringACloneSaysItDidNotFinish) {
    const std::string left =
        "Cloning did not finish: 1 line not yet reported by the module as the file sets them: "
        "unit_id <9>; 1 line not cloned: LIN_frame_interval <fast>";
    const struct {
        const char* what;
        bool silent;
        bool busBefore;  // another node was heard before the silence
        const char* why;
    } rows[] = {
        {"answering", false, false, ""},
        {"silent, nothing else ever heard", true, false,
         " (the module at SA 128 is not answering)"},
        {"the whole bus silent", true, true,
         " (nothing is heard from the module at SA 128 nor, lately, from the bus)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        SetUp();
        if (row.busBefore) {
            source.records.push_back(Cooked(0x1FECA, 0x45, {0x05, 0x45}));
            Tick();
        }
        ApplyCloneText(*context,
                       ":PX300SET [unit_id  ] TO <9>\r\n"
                       ":PX300SET [LIN_frame_interval  ] TO <fast>\r\n");
        Ticks(row.silent ? static_cast<int>(kSilentTicks) : 2);
        logic->BeginClose();
        EXPECT_EQ(host.logs.back(), left + row.why);
    }
}

// The hub ends: the next tick says so, in the status, the log and the
// title, and nothing claims the module is ready, nor waits for the hub.
TEST_F(Px300SessionTest, AHubThatHasGoneIsSaidAndNothingWaitsForIt) {
    source.records.push_back(Registered(3));
    FeedModule();
    Tick();
    ASSERT_TRUE(view.moduleControls);
    catalogue.highSide.unitId->RequestChange("9");  // under way when the hub goes
    host.logs.clear();
    host.hubGone = true;  // the tick's polls found the hub's slot closed
    Tick();
    EXPECT_EQ(host.statuses.back(), qx::toolkit::kHubGoneNotice);
    ASSERT_EQ(host.logs.size(), 2u);
    EXPECT_EQ(host.logs[0],
              "WARNING  unit_id = 9 was not sent: the link to the module was lost: "
              "Quexarion is not running. It is not sent when the link is back: set "
              "it again then.");
    EXPECT_EQ(host.logs[1], qx::toolkit::kHubGoneNotice);
    EXPECT_TRUE(catalogue.highSide.unitId->IsAtPending());
    host.logs.erase(host.logs.begin());
    EXPECT_EQ(view.hubGone, qx::toolkit::kHubGoneNotice);
    host.written.clear();
    host.statuses.clear();
    for (int i = 0; i < 20; ++i) {
        if (i == 4) {
            source.records.push_back(Cooked(0xFEEB, 0x80, {'P', 'X'}));
        }
        Tick();
    }
    logic->Reboot();
    EXPECT_TRUE(host.written.empty());
    EXPECT_EQ(host.statuses, std::vector<std::string>{std::string(qx::toolkit::kHubGoneNotice)});
    logic->BeginClose();
    EXPECT_TRUE(logic->ClosePoll());
    EXPECT_TRUE(host.written.empty());
    EXPECT_EQ(host.logs.size(), 1u);
}

TEST_F(Px300SessionTest, RebootStopsPollsUntilTheModuleAnnouncesItself) {
    Tick();  // phase 0
    host.written.clear();
    logic->Reboot();
    EXPECT_EQ(Written(),
              (std::vector<std::string>{"00 80 7F 01 00 06 08 00 FD FF FF FF FF FF FF FF"}));
    EXPECT_EQ(host.statuses.back(), "Rebooting Device at SA 128");
    host.written.clear();
    for (int i = 0; i < 8; ++i) {
        Tick();
    }
    EXPECT_TRUE(host.written.empty());
    source.records.push_back(Cooked(0xEEFF, 0x80, {0, 0, 0, 0, 0, 0, 0, 0}));  // restarted
    source.records.push_back(Cooked(0xFEEB, 0x80, {'P', 'X', '3', '0', '0', '*'}));
    Tick();
    EXPECT_FALSE(logic->Rebooting());
    EXPECT_EQ(view.productId, "PX300*");
    ASSERT_FALSE(host.written.empty());
    EXPECT_EQ(Hex(host.written[0]), "00 80 EF 00 00 06 08 00 1B FF FF FF FF FF FF FF");
}

TEST_F(Px300SessionTest, AnIdentificationWaitingWhenRebootIsPressedDoesNotEndTheReboot) {
    Tick();
    source.records.push_back(Cooked(0xFEEB, 0x80, {'P', 'X', '3', '0', '0', '*'}));
    logic->Reboot();
    EXPECT_EQ(view.productId, "PX300*");
    host.written.clear();
    Tick();
    EXPECT_TRUE(logic->Rebooting());
    EXPECT_TRUE(host.written.empty());
}

TEST_F(Px300SessionTest, PollFramesStillWaitingWhenRebootIsPressedAreDropped) {
    later.hold = true;
    Tick();
    ASSERT_EQ(later.held.size(), 2u);
    logic->Reboot();
    host.written.clear();
    later.RunHeld();
    EXPECT_TRUE(host.written.empty());

    // A reboot the tick itself asks for goes out before that tick's polls,
    // which all follow.
    source.records.push_back(Cooked(0xEEFF, 0x80, {0, 0, 0, 0, 0, 0, 0, 0}));  // restarted
    source.records.push_back(Cooked(0xFEEB, 0x80, {'P', 'X'}));
    context->rebootPending = true;
    Tick();
    later.RunHeld();
    EXPECT_EQ(Written(),
              (std::vector<std::string>{"00 80 7F 01 00 06 08 00 FD FF FF FF FF FF FF FF",
                                        "00 80 EF 00 00 06 08 00 1B FF FF FF FF FF FF FF",
                                        "00 80 EF 00 00 06 08 00 17 FF FF FF FF FF FF FF",
                                        "00 80 EF 00 00 06 08 00 13 FF FF FF FF FF FF FF"}));

    // Nor do they go once the window is closing.
    source.records.push_back(Cooked(0xEEFF, 0x80, {0, 0, 0, 0, 0, 0, 0, 0}));  // restarted
    source.records.push_back(Cooked(0xFEEB, 0x80, {'P', 'X'}));
    Tick();
    host.written.clear();
    logic->BeginClose();
    later.RunHeld();
    for (const std::string& frame : Written()) {
        EXPECT_EQ(frame.find("00 80 EF 00"), std::string::npos) << frame;
    }
}

TEST_F(Px300SessionTest, ChannelChangesRebootOnTickAndOnTabChange) {
    context->rebootPending = true;
    context->channelsChanged = true;
    Tick();
    EXPECT_TRUE(logic->Rebooting());
    EXPECT_FALSE(context->rebootPending);
    host.written.clear();
    logic->TabChanged();
    EXPECT_EQ(Written(),
              (std::vector<std::string>{"00 80 7F 01 00 06 08 00 FD FF FF FF FF FF FF FF"}));
    host.written.clear();
    logic->TabChanged();
    EXPECT_TRUE(host.written.empty());
}

TEST_F(Px300SessionTest, WithoutATargetNothingReachesTheBus) {
    Make(kNoTarget);
    logic->Register("PX3000000");
    EXPECT_FALSE(view.rebootEnabled);
    EXPECT_EQ(host.statuses.back(), "No target device selected");
    host.written.clear();
    for (int i = 0; i < 6; ++i) {
        Tick();
    }
    logic->Reboot();
    catalogue.highSide.unitId->RequestChange("7");
    ReportItem& type = *catalogue.highSide.At(ChannelFamily::kType, 0);
    type.RequestChange("1");
    Tick();
    EXPECT_TRUE(host.written.empty());
}

TEST_F(Px300SessionTest, CloseWaitsForTheHubAtMostTwoSeconds) {
    source.records.push_back(Registered(3));
    Tick();
    host.written.clear();
    logic->BeginClose();
    EXPECT_EQ(Written(), (std::vector<std::string>{"FE 03 00 00 00"}));
    EXPECT_FALSE(logic->ClosePoll());
    source.records.push_back({0xFE});
    EXPECT_TRUE(logic->ClosePoll());
    EXPECT_EQ(host.statuses.back(), "Mailslot Closed");
    EXPECT_EQ(logic->Token(), 0u);

    // No answer: the close's ticks run two seconds on, then the window
    // closes all the same.
    Make(0x80);
    source.records.push_back(Registered(4));
    Tick();
    logic->BeginClose();
    EXPECT_FALSE(logic->ClosePoll());  // the window's look at once
    int polls = 0;
    do {
        clock.AdvanceMs(kClosePollMs);
        ++polls;
    } while (!logic->ClosePoll() && polls < 100);
    EXPECT_EQ(polls, static_cast<int>(qx::toolkit::HubClient::kCloseWaitMs / kClosePollMs));
    EXPECT_EQ(host.statuses.back(), "Hub did not answer");
}

TEST_F(Px300SessionTest, OversizedRecordsAreDroppedAndLogged) {
    std::vector<std::uint8_t> big(4001, 0x00);
    source.records.push_back(big);
    source.records.push_back(Registered(7));
    Tick();
    EXPECT_EQ(logic->Token(), 7u);
    EXPECT_EQ(host.logs, (std::vector<std::string>{"Dropped a record of 4001 bytes"}));
}

}  // namespace
}  // namespace qx::vontar
