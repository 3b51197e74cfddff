// Connect > Cloud while an adapter carries the bus: the working link stays
// current and open until the relay's link is open, and a relay link that
// never opens leaves it as it was and is said.
#include <gtest/gtest.h>

#include <filesystem>

#include "hub/adapters/tests/adapter_fixture.h"
#include "hub/cloud/tests/relay_fixture.h"
#include "hub/core/hub_context.h"
#include "platform/tests/scratch.h"

namespace qx::hub {

namespace {

using qx::kit::ScopedEnv;

class AnsweringPrompt : public CloudLoginPrompt {
  public:
    bool Run(Fields& fields) override {
        fields = {"tech", "secret", "RV-1", 0, "4711", ""};
        return true;
    }
};

class CloudSwitchTest : public RelayTest {
  protected:
    void SetUp() override {
        RelayTest::SetUp();
        std::filesystem::create_directories(scratch / "modules");
        store.WriteString("Quexarion", "ModuleFolder", scratch / "modules");
        store.WriteDword("Quexarion", "AutoUpdate", 0);
        store.WriteDword("Quexarion", "ApoxAutoStart", 0);
        store.WriteString("Quexarion", "CirrovaneHost", Host());
        store.WriteDword("Quexarion", "CirrovaneWebsocketPort", relay_->port());
        store.WriteString("Quexarion", "CirrovaneCAFile", ca_->certFile());
    }
    void TearDown() override {
        core.reset();
        context.reset();
    }

    // The hub, connected through the ZT-series adapter.
    void StartOnTheAdapter() {
        HubContext::Options options;
        options.settings = &store;
        options.notifier = &notifier;
        options.loginPrompt = &prompt;
        options.hubFolder = scratch / "hub";
        options.console.port = 0;
        HubContext::Outcome outcome = HubContext::Outcome::Running;
        context = HubContext::Start(options, &outcome);
        ASSERT_TRUE(context);
        core = std::make_unique<MainWindowCore>(*context, nullptr);
        ASSERT_TRUE(context->ztConduit().Open());
        context->SetCurrentConduit(context->ztConduit());
    }
    // The window's timer until the switch has ended; the working link must
    // stay current and open all along.
    std::optional<AdapterLostNotice> RunUntilSwitched() {
        std::optional<AdapterLostNotice> failed;
        EXPECT_TRUE(Eventually([&] {
            core->scheduler().Tick();
            failed = core->FinishCloudSwitch();
            if (core->cloudPending()) {
                EXPECT_EQ(&context->currentConduit(), &context->ztConduit());
                EXPECT_EQ(context->ztConduit().GetState(), kConduitOpen);
            }
            return !core->cloudPending();
        }));
        return failed;
    }

    qx::kit::ScratchDir scratch;
    qx::platform::SettingsStore store{scratch / "registry.txt"};
    RecordingNotifier notifier;
    AnsweringPrompt prompt;
    ScriptedZt adapter;
    ScopedEnv ports{"QX_SERIAL_PORTS", adapter.path()};
    std::unique_ptr<HubContext> context;
    std::unique_ptr<MainWindowCore> core;
};

TEST_F(CloudSwitchTest, TheWorkingLinkIsLeftOnlyOnceTheRelaysLinkIsOpen) {
    ASSERT_NO_FATAL_FAILURE(StartOnTheAdapter());
    core->ConnectCloud();
    EXPECT_TRUE(core->cloudPending());
    EXPECT_EQ(&context->currentConduit(), &context->ztConduit());
    EXPECT_FALSE(RunUntilSwitched());
    EXPECT_EQ(&context->currentConduit(), &context->cloudConduit());
    EXPECT_EQ(context->cloudConduit().GetState(), kConduitOpen);
    EXPECT_EQ(context->ztConduit().GetState(), kConduitClosed) << "the adapter was not left";
    EXPECT_TRUE(notifier.Take().empty());
}

TEST_F(CloudSwitchTest, ARelayLinkThatNeverOpensLeavesTheWorkingLinkAndIsSaid) {
    // The login answers; the data stream has no relay behind its port.
    store.WriteDword("Quexarion", "CirrovaneWebsocketPort", 1);
    ASSERT_NO_FATAL_FAILURE(StartOnTheAdapter());
    core->ConnectCloud();
    const std::optional<AdapterLostNotice> failed = RunUntilSwitched();
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->caption, CloudConduit::kErrorCaption);
    EXPECT_NE(failed->box.find("Cirrovane data stream connection failed"), std::string::npos)
        << failed->box;
    EXPECT_EQ(&context->currentConduit(), &context->ztConduit());
    EXPECT_EQ(context->ztConduit().GetState(), kConduitOpen);
}

}  // namespace

}  // namespace qx::hub
