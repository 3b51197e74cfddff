#include "toolkit/model/tool_app.h"

#include <gtest/gtest.h>

#include <chrono>

#include "model_fixture.h"
#include "toolkit/model/master_parser.h"
#include "toolkit/model/message_sender.h"

namespace {

LinkMailslotRoot root;

using namespace std::chrono_literals;

struct Window {
    ManualPoster poster;
    RecordingLog log;
    RecordingNotifier notifier;
    QXToolApp::Options Options() {
        QXToolApp::Options o;
        o.program_tag = "TESTTOOL";
        o.poster = &poster;
        o.log = &log;
        o.notifier = &notifier;
        return o;
    }
};

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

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
    ASSERT_TRUE(WaitFor([&] { return fake.Waiting() > 0; }, 5s));
    EXPECT_EQ(fake.Next(), (std::vector<std::uint8_t>{0x80, 4, 3, 2, 1, 66}));

    // The hub answers the unregistration at once: the wait ends on the poll.
    std::thread answer([&] {
        WaitFor([&] { return fake.Waiting() > 0; }, 5s);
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
    EXPECT_GT(took, 1200ms) << "60 ticks of 25 ms";
    EXPECT_LT(took, 3500ms);
}

}  // namespace
