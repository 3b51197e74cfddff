#include "vontar/core/hub_slots.h"

#include <gtest/gtest.h>

#include "tests/kit/env.h"
#include "tests/kit/scratch.h"
#include "tests/support/fake_prompts.h"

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

}  // namespace
