#include "vontar/core/hub_slots.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "platform/mailslot.h"
#include "rvc/mailslot_protocol.h"
#include "tests/kit/env.h"
#include "tests/kit/scratch.h"
#include "tests/support/fake_prompts.h"
#include "toolkit/link/hub_watch.h"

using namespace qx::vontar;

namespace {

TEST(VontarSlots, NoHubGivesExitCodeTwo) {
    const qx::kit::ScratchDir dir;
    const qx::kit::ScopedEnv mailslots("QX_MAILSLOT_DIR", dir.path());
    VontarHubSlots::Failure failure;
    EXPECT_EQ(VontarHubSlots::Open("PX3000742", &failure), nullptr);
    EXPECT_EQ(failure.exitCode, 2);
    EXPECT_EQ(failure.text,
              "Error Finding Executive Module.  mailslot not found (nothing is reading it)");

    // As the program opens them: the box, captioned with its name, and the
    // code it ends with.
    qx::rig::FakePrompter prompts;
    int exitCode = 0;
    EXPECT_EQ(VontarHubSlots::OpenOrReport("PX3000742", prompts, &exitCode), nullptr);
    EXPECT_EQ(exitCode, 2);
    ASSERT_EQ(prompts.asks().size(), 1u);
    EXPECT_EQ(prompts.asks()[0].caption, "Vontar");
    EXPECT_EQ(prompts.asks()[0].text, failure.text);
}

// Each tick drains the slot: every record in the order written, none
// when none waits, and one written since is read at the next ask.
TEST(VontarSlots, RecordsAreReadInOrderAndOneWrittenSinceAtTheNextAsk) {
    const qx::kit::ScratchDir dir;
    const qx::kit::ScopedEnv mailslots("QX_MAILSLOT_DIR", dir.path());
    auto hub = qx::platform::MailslotReader::Create(qx::mailslot::kServerSlotName);
    ASSERT_NE(hub, nullptr);
    VontarHubSlots::Failure failure;
    auto slots = VontarHubSlots::Open("PX3000742", &failure);
    ASSERT_NE(slots, nullptr) << failure.text;
    auto writer = qx::platform::MailslotWriter::Open(qx::mailslot::ClientSlotName("PX3000742"));
    ASSERT_NE(writer, nullptr);
    using Record = std::vector<std::uint8_t>;
    const auto write = [&](const Record& r) {
        ASSERT_EQ(writer->Write(r.data(), r.size()), qx::platform::SlotError::None);
    };
    EXPECT_EQ(slots->ReadRecord(), std::nullopt);
    const std::vector<Record> records = {{1, 2}, {3}, {4, 5, 6}};
    for (const Record& r : records) {
        write(r);
    }
    for (const Record& r : records) {
        EXPECT_EQ(slots->ReadRecord(), r);
    }
    EXPECT_EQ(slots->ReadRecord(), std::nullopt);
    write({7});
    EXPECT_EQ(slots->ReadRecord(), Record{7});
    write({8});
    write({9});
    EXPECT_EQ(slots->ReadRecord(), Record{8});
    write({10});
    EXPECT_EQ(slots->ReadRecord(), Record{9});
    EXPECT_EQ(slots->ReadRecord(), Record{10});
    EXPECT_EQ(slots->ReadRecord(), std::nullopt);
}

// The hub's socket file or folder removed while it runs (a cleaner of
// temporary files does so) leaves Vontar served: only the hub's end
// closing is its end.
TEST(VontarSlots, OnlyTheHubsEndNotItsPathMakesTheHubGone) {
    const qx::kit::ScratchDir dir;
    const qx::kit::ScopedEnv mailslots("QX_MAILSLOT_DIR", dir.path());
    const std::string folder = dir.path() + "/rvc";
    std::unique_ptr<qx::platform::MailslotReader> hub;
    struct Case {
        const char* what;
        std::function<void()> happens;
        bool gone;
    };
    const Case cases[] = {
        {"socket file removed", [&] { std::filesystem::remove(folder + "/rvcmanager"); }, false},
        {"folder removed", [&] { std::filesystem::remove_all(folder); }, false},
        {"hub ended", [&] { hub.reset(); }, true},
    };
    for (const Case& c : cases) {
        hub = qx::platform::MailslotReader::Create(qx::mailslot::kServerSlotName);
        ASSERT_NE(hub, nullptr);
        VontarHubSlots::Failure failure;
        auto slots = VontarHubSlots::Open("PX3000742", &failure);
        ASSERT_NE(slots, nullptr) << failure.text;
        EXPECT_FALSE(slots->HubGone()) << c.what;  // the looks start here
        c.happens();
        // Past one look period, so the next ask looks.
        std::this_thread::sleep_for(std::chrono::milliseconds(qx::toolkit::kHubLookMs + 50));
        EXPECT_EQ(slots->HubGone(), c.gone) << c.what;
    }
}

}  // namespace
