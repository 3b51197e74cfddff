#include "toolkit/model/tool_app.h"

#include <gtest/gtest.h>

#include <chrono>

#include "model_fixture.h"
#include "tests/kit/wait.h"
#include "toolkit/model/datum_kinds.h"
#include "toolkit/model/master_parser.h"
#include "toolkit/model/message_sender.h"

namespace qx::toolkit {

namespace {

using namespace std::chrono_literals;

struct Window {
    ManualPoster poster;
    RecordingLog log;
    RecordingNotifier notifier;
    QXToolApp::Options Options(int source_filter = -1) {
        QXToolApp::Options o;
        o.program_tag = "TESTTOOL";
        o.source_filter = source_filter;
        o.poster = &poster;
        o.log = &log;
        o.notifier = &notifier;
        return o;
    }
};

TEST(ToolAppTest, StartUpBuildsTheGlobalsAndAsksForTheTarget) {
    FakeHub fake;
    Window w;
    QXToolApp app;
    app.InitInstance("file.def 12 34 66 67", w.Options());
    ToolGlobals& g = app.globals();
    EXPECT_EQ(&Globals(), &g);
    EXPECT_EQ(g.target_address, 66);
    EXPECT_EQ(g.default_address, 67);
    EXPECT_EQ(g.own_address, 249);
    EXPECT_EQ(g.command_words.size(), 5u);
    ASSERT_NE(g.target_record, nullptr);
    EXPECT_EQ(g.target_record->dgn_17f, 0x17F42u);
    EXPECT_EQ(g.broadcast_record->address, 0xFF);
    EXPECT_EQ(g.default_value_maker, g.value_makers->VmPlain);
    EXPECT_EQ(g.hub->parsers(), (std::vector<QXParser*>{g.master_parser, g.message_sender}));
    EXPECT_TRUE(g.message_sender->enabled());

    const auto registration = fake.Next();
    ASSERT_FALSE(registration.empty());
    fake.Send(g.hub->module_name(), mailslot::EncodeClientRegistered(0x01020304));
    std::vector<std::uint8_t> request;
    ASSERT_TRUE(qx::kit::WaitUntil([&] { return fake.Waiting() > 0; }, 5s));
    EXPECT_EQ(fake.Next(), (std::vector<std::uint8_t>{0x80, 4, 3, 2, 1, 66}));
    // Then what every node sends: a silent target is told from a silent bus.
    for (const std::vector<std::uint8_t>& watch :
         {std::vector<std::uint8_t>{0x82, 4, 3, 2, 1, 0xEB, 0xFE, 0x00, 0x00},
          std::vector<std::uint8_t>{0x82, 4, 3, 2, 1, 0xCA, 0xFE, 0x01, 0x00}}) {
        ASSERT_TRUE(qx::kit::WaitUntil([&] { return fake.Waiting() > 0; }, 5s));
        EXPECT_EQ(fake.Next(), watch);
    }

    // The hub answers the unregistration at once: the wait ends on the poll.
    std::thread answer([&] {
        qx::kit::WaitUntil([&] { return fake.Waiting() > 0; }, 5s);
        EXPECT_EQ(fake.Next(), (std::vector<std::uint8_t>{0xFE, 4, 3, 2, 1}));
        fake.Send(g.hub->module_name(), mailslot::EncodeClientUnregistered());
    });
    const auto start = std::chrono::steady_clock::now();
    app.Shutdown();
    answer.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(g.hub, nullptr);
    EXPECT_EQ(g.master_parser, nullptr);
}

TEST(ToolAppTest, WithoutTheHubTheToolRunsOnAndShutdownEndsByTheCountdown) {
    Window w;
    QXToolApp app;
    app.InitInstance("", w.Options());
    ToolGlobals& g = app.globals();
    EXPECT_EQ(g.target_address, 255);
    EXPECT_EQ(g.hub->state(), HubConnection::kFailed);
    w.poster.Drain();
    EXPECT_EQ(w.notifier.messages.size(), 1u);
    const auto start = std::chrono::steady_clock::now();
    app.Shutdown();
    const auto took = std::chrono::steady_clock::now() - start;
    // No registration to end: nothing is waited for, and the close's one
    // bound holds in any case.
    EXPECT_LT(took, std::chrono::milliseconds(qx::kit::PatientMs(
                        static_cast<int>(qx::toolkit::HubClient::kCloseWaitMs))));
}

// ---- no target selected: what a program started without a device asks
// of the hub, which of its frames reach the hub, what it is told ----

// A started tool, registered with the stand-in hub; the filter requests
// that followed the registration (if any) are taken.
class NoTargetTest : public ::testing::Test {
  protected:
    void Start(const char* command_line, int source_filter = -1) {
        app.InitInstance(command_line, w.Options(source_filter));
        ASSERT_FALSE(fake.Next().empty());  // the registration
        fake.Send(app.globals().hub->module_name(), mailslot::EncodeClientRegistered(7));
        ASSERT_TRUE(qx::kit::WaitUntil([&] { return app.globals().hub->state() == 2; }, 5s));
        // The filters go out one a poll after the registration answer.
        while (qx::kit::WaitUntil([&] { return fake.Waiting() > 0; }, 300ms)) {
            filters.push_back(fake.Next());
        }
    }
    // The messages that reached the hub since the last call.
    std::vector<std::vector<std::uint8_t>> Sent() {
        std::this_thread::sleep_for(20ms);
        std::vector<std::vector<std::uint8_t>> out;
        while (fake.Waiting() > 0) {
            out.push_back(fake.Next());
        }
        return out;
    }
    std::vector<std::string> Logged() {
        w.poster.Drain();
        return w.log.lines;
    }

    FakeHub fake;
    Window w;
    QXToolApp app;
    std::vector<std::vector<std::uint8_t>> filters;
};

// A one-byte setting written on a broadcast DGN.
struct NoTargetSetting {
    explicit NoTargetSetting(ToolGlobals& g)
        : setter(0, std::make_unique<PacketPlan>(ResolveDgnRef(*g.broadcast_record, 0x1FFB6),
                                                 std::vector<ByteRef>{})),
          item("Setting", 0, g.default_specifier, &setter, g.value_makers->VmDecByte) {}
    bool SetFromText(const std::string& text) { return item.SetFromText(text); }
    bool IsWritePending() { return item.IsWritePending(); }
    SetByte setter;
    DatumByte item;
};

constexpr std::array<std::uint8_t, 8> kFrameData{1, 2, 3, 4, 5, 6, 7, 8};

HubFrame Frame(std::uint32_t dgn) {
    return {.dgn = dgn, .priority = 6, .data = kFrameData, .source = 249};
}
// The request the hub reads for that frame.
std::vector<std::uint8_t> Request(std::uint32_t dgn) {
    return mailslot::EncodeSendFromAddress(249, dgn, 6, kFrameData);
}

TEST_F(NoTargetTest, NothingAddressedGoesOutAndEveryNodeIsNotAsked) {
    Start("", 0xFF);
    EXPECT_TRUE(filters.empty()) << "no filter for every node";
    auto status = std::make_shared<RecordingView>();
    ShowTargetStatusIn(app.globals(), status);
    EXPECT_EQ(status->texts, std::vector<std::string>{"No target device selected"});

    struct Case {
        std::uint32_t dgn;
        bool sent;
    } cases[] = {
        {0x0EAFF, false},  // a request "to the target"
        {0x17FFF, false},  // the reboot command
        {0x0EFFF, false},  // a proprietary write
        {0x0EAFF, false},  // again: refused, not logged twice
        {0x0EA42, true},   // addressed to a named node
        {0x1FFB7, true},   // a broadcast DGN
    };
    for (const Case& c : cases) {
        EXPECT_EQ(app.globals().hub->Send(Frame(c.dgn)), c.sent) << std::hex << c.dgn;
    }
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], Request(0x0EA42));
    EXPECT_EQ(sent[1], Request(0x1FFB7));
    app.globals().target_record->SendTargetRequest();  // nothing for 255 either
    EXPECT_TRUE(Sent().empty());

    NoTargetSetting setting(app.globals());
    EXPECT_FALSE(setting.SetFromText("5"));
    EXPECT_FALSE(setting.IsWritePending());
    EXPECT_EQ(Logged(), (std::vector<std::string>{
                            "No target device selected: the frame on DGN 0EAFF was not sent.",
                            "No target device selected: the frame on DGN 17FFF was not sent.",
                            "No target device selected: the frame on DGN 0EFFF was not sent.",
                            "No target device selected: Setting was not written.",
                        }));
    EXPECT_EQ(status->texts.back(), "No target device selected");
}

TEST_F(NoTargetTest, AProgramThatOptsOutAddressesEveryNode) {
    Start("", 0xFF);
    ASSERT_TRUE(filters.empty());
    SetBroadcastAllowed(app.globals(), true);
    ASSERT_TRUE(qx::kit::WaitUntil([&] { return fake.Waiting() > 0; }, 5s));
    EXPECT_EQ(fake.Next(), (std::vector<std::uint8_t>{0x80, 7, 0, 0, 0, 0xFF}));
    EXPECT_TRUE(app.globals().hub->Send(Frame(0x0EAFF)));
    EXPECT_EQ(Sent(), std::vector<std::vector<std::uint8_t>>{Request(0x0EAFF)});
    NoTargetSetting setting(app.globals());
    EXPECT_TRUE(setting.SetFromText("5"));
    EXPECT_TRUE(Logged().empty());
}

TEST_F(NoTargetTest, WithATargetTheRuleStaysOut) {
    Start("66 67");
    EXPECT_EQ(filters,
              (std::vector<std::vector<std::uint8_t>>{{0x80, 7, 0, 0, 0, 66},
                                                      {0x82, 7, 0, 0, 0, 0xEB, 0xFE, 0x00, 0x00},
                                                      {0x82, 7, 0, 0, 0, 0xCA, 0xFE, 0x01, 0x00}}));
    EXPECT_TRUE(app.globals().hub->Send(Frame(0x0EAFF)));
    auto status = std::make_shared<RecordingView>();
    ShowTargetStatusIn(app.globals(), status);
    EXPECT_TRUE(status->texts.empty());
    EXPECT_EQ(Sent().size(), 1u);
}

}  // namespace

}  // namespace qx::toolkit
