#include "brisel/core/hub_link.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/mailslot.h"
#include "rvc/mailslot_protocol.h"
#include "tests/kit/env.h"
#include "tests/kit/scratch.h"

namespace qx::brisel {
namespace {

// The hub's socket file or folder removed while it runs (a cleaner of
// temporary files does so) leaves Brisel served: only the hub's end
// closing is its end.
TEST(BriselHubLink, OnlyTheHubsEndNotItsPathStopsTheHub) {
    const kit::ScratchDir dir;
    const kit::ScopedEnv mailslots("QX_MAILSLOT_DIR", dir.path());
    const std::string folder = dir.path() + "/rvc";
    std::unique_ptr<platform::MailslotReader> hub;
    struct Case {
        const char* what;
        std::function<void()> happens;
        bool running;
    };
    const Case cases[] = {
        {"socket file removed", [&] { std::filesystem::remove(folder + "/rvcmanager"); }, true},
        {"folder removed", [&] { std::filesystem::remove_all(folder); }, true},
        {"hub ended", [&] { hub.reset(); }, false},
    };
    for (const Case& c : cases) {
        hub = platform::MailslotReader::Create(mailslot::kServerSlotName);
        ASSERT_NE(hub, nullptr);
        std::string error;
        int exitCode = 0;
        auto link = MailslotHubLink::Open("KV25959", &error, &exitCode);
        ASSERT_NE(link, nullptr) << error;
        c.happens();
        EXPECT_EQ(link->HubRunning(), c.running) << c.what;
    }
}

}  // namespace
}  // namespace qx::brisel
