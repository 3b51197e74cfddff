// Without a hub the framework's box goes through the program's prompts, so
// a test can answer it as it answers every other box.
#include <fcntl.h>
#include <unistd.h>

#include "window_fixture.h"

namespace qx::tellmar::testing {

using qx::rig::WaitFor;

namespace {

TEST_F(TerminalWindowTest, AMissingHubIsToldThroughThePrompts) {
    qx::rig::FakePrompter prompts;
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    {
        CTellmarApp app;
        app.UsePrompter(&prompts);
        app.InitInstance("66 66", null, null);
        EXPECT_TRUE(WaitFor([&] { return prompts.asks().size() == 1; }));
        app.Shutdown();
    }
    ::close(null);
    const std::vector<qx::platform::BoxRequest> asks = prompts.asks();
    ASSERT_EQ(asks.size(), 1u);
    EXPECT_EQ(asks[0].caption, "Module Initialization Error");
    EXPECT_EQ(asks[0].text.rfind("This program must be run through Quexarion.  Reason: ", 0), 0u)
        << asks[0].text;
    EXPECT_EQ(asks[0].buttons, qx::platform::BoxButtons::Ok);
    EXPECT_EQ(asks[0].icon, qx::platform::BoxIcon::Warning);
}

}  // namespace
}  // namespace qx::tellmar::testing
