#include "toolkit/link/hub_watch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "rvc/mailslot_protocol.h"
#include "tests/kit/env.h"
#include "tests/kit/scratch.h"

namespace qx::toolkit {

namespace {

using qx::platform::MailslotReader;
using qx::platform::SlotError;

class HubWatchTest : public ::testing::Test {
  protected:
    std::unique_ptr<MailslotReader> StartHub() {
        auto hub = MailslotReader::Create(mailslot::kServerSlotName);
        EXPECT_NE(hub, nullptr);
        return hub;
    }

    qx::kit::ScratchDir dir_;
    qx::kit::ScopedEnv env_{"QX_MAILSLOT_DIR", dir_.path()};
};

// The hub here is this process; another process's number stands for the hub
// that took the registration before a new one started.
TEST_F(HubWatchTest, ALookTellsTheRegisteredHubFromNoneOrANewOne) {
    struct Case {
        const char* what;
        bool listening;
        std::optional<int> registered_with;
        bool gone;
    };
    const int here = static_cast<int>(::getpid());
    const Case cases[] = {
        {"the hub that took the registration listens", true, here, false},
        {"nothing listens", false, here, true},
        {"a hub started since listens", true, here + 1, true},
        {"the registering hub unknown, one listens", true, std::nullopt, false},
        {"the registering hub unknown, none listens", false, std::nullopt, true},
    };
    for (const Case& c : cases) {
        auto hub = c.listening ? StartHub() : nullptr;
        HubWatch watch(c.registered_with);
        EXPECT_EQ(watch.LookNow(), c.gone) << c.what;
        EXPECT_EQ(watch.gone(), c.gone) << c.what;
    }
}

TEST_F(HubWatchTest, OnceGoneItStaysGone) {
    HubWatch watch(static_cast<int>(::getpid()));
    EXPECT_TRUE(watch.LookNow());
    auto hub = StartHub();
    EXPECT_TRUE(watch.LookNow()) << "a hub that listens again never took the registration";
}

TEST_F(HubWatchTest, OnlyAClosedHubEndMakesAWriteSayGone) {
    struct Case {
        SlotError result;
        bool written;
        bool gone;
    };
    const Case cases[] = {{SlotError::None, true, false},
                          {SlotError::Full, false, false},
                          {SlotError::TooLarge, false, false},
                          {SlotError::ReaderGone, false, true}};
    for (const Case& c : cases) {
        auto hub = StartHub();
        HubWatch watch(static_cast<int>(::getpid()));
        EXPECT_EQ(watch.Wrote(c.result), c.written) << static_cast<int>(c.result);
        EXPECT_EQ(watch.gone(), c.gone) << static_cast<int>(c.result);
        EXPECT_EQ(watch.LookNow(), c.gone) << "a listening hub does not undo it";
    }
}

// A program follows its own connection to the hub: what sits at the slot's
// path while the hub runs (its socket file or folder removed by a cleaner of
// temporary files, a second hub) does not make the hub gone; the end of the
// hub that holds the connection does.
TEST_F(HubWatchTest, AFollowedConnectionTellsTheHubWhateverSitsAtItsPath) {
    struct Case {
        const char* what;
        bool hub_ends;
        std::function<void()> at_path;
        bool gone;
    };
    const std::string file = *qx::platform::MailslotPath(mailslot::kServerSlotName);
    std::unique_ptr<MailslotReader> second;
    const Case cases[] = {
        {"its socket file removed", false, [&] { ASSERT_EQ(::unlink(file.c_str()), 0); }, false},
        {"its folder removed", false,
         [&] { std::filesystem::remove_all(std::filesystem::path(file).parent_path()); }, false},
        {"a second hub listens in its place", false,
         [&] {
             ASSERT_EQ(::unlink(file.c_str()), 0);
             second = StartHub();
         },
         false},
        {"the hub ended", true, [] {}, true},
        {"the hub ended, another started", true, [&] { second = StartHub(); }, true},
    };
    for (const Case& c : cases) {
        auto hub = StartHub();
        auto connection = qx::platform::MailslotWriter::Open(mailslot::kServerSlotName);
        ASSERT_NE(connection, nullptr);
        HubWatch watch;
        watch.Follow(*connection);
        if (c.hub_ends) {
            hub.reset();
        }
        ASSERT_NO_FATAL_FAILURE(c.at_path());
        EXPECT_EQ(watch.LookNow(), c.gone) << c.what;
        EXPECT_EQ(watch.LookWhenDue(0) || watch.LookWhenDue(kHubLookMs), c.gone) << c.what;
        second.reset();
    }
}

TEST(HubLookPace, ALookIsDueEveryPeriodFromTheStart) {
    const struct Case {
        const char* what;
        std::optional<std::uint64_t> start;
        std::vector<std::uint64_t> calls;
        std::vector<bool> due;
    } cases[] = {
        {"the first call starts", std::nullopt, {500, 1499, 1500, 2000, 2500}, {0, 0, 1, 0, 1}},
        {"started when made", 500, {500, 1499, 1500, 2499, 2500}, {0, 0, 1, 0, 1}},
        {"a late call: the next a period after it", 0, {3700, 4000, 4699, 4700}, {1, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        HubLookPace pace = c.start ? HubLookPace(*c.start) : HubLookPace();
        std::vector<bool> due;
        for (const std::uint64_t now : c.calls) {
            due.push_back(pace.Due(now));
        }
        EXPECT_EQ(due, c.due) << c.what;
    }
}

// The look opens a connection to the hub's slot: one per kHubLookMs, not one
// per ask; a write that found the hub's end closed is said without a look.
TEST(HubLookPace, AWatchLooksOncePerPeriod) {
    qx::kit::ScratchDir dir;
    qx::kit::ScopedEnv env{"QX_MAILSLOT_DIR", dir.path()};
    HubWatch watch;  // no hub listens
    EXPECT_FALSE(watch.LookWhenDue(0));
    EXPECT_FALSE(watch.LookWhenDue(kHubLookMs - 1));
    EXPECT_TRUE(watch.LookWhenDue(kHubLookMs));

    HubWatch written;
    EXPECT_FALSE(written.LookWhenDue(0));
    written.Wrote(qx::platform::SlotError::ReaderGone);
    EXPECT_TRUE(written.LookWhenDue(1));
}

}  // namespace

}  // namespace qx::toolkit
