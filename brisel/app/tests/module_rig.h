// Brisel's main window in this process on its real mailslots, against the
// real hub and the simulated KV214, every feature button enabled once the
// module's flags arrived.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "brisel/app/main_window.h"
#include "brisel/core/hub_link.h"
#include "sim/devices/kv214.h"
#include "tests/support/rig.h"
#include "tests/support/ui/qt_rig.h"

namespace qx::brisel::test {

struct ModuleRig {
    // Fails the calling test (fatally) when any part does not come up.
    void Start(const std::string& client) {
        using namespace std::chrono_literals;
        qx::rig::Application();
        ASSERT_TRUE(bench.ok()) << bench.why();
        module = &bench.Add(std::make_unique<qx::sim::Kv214Device>());
        hub = std::make_unique<qx::rig::Hub>(bench);
        ASSERT_TRUE(hub->Start()) << hub->why();
        ASSERT_TRUE(hub->WaitForDevices({qx::sim::Kv214Device::kAddress}, qx::kit::Patient(30s)))
            << hub->lastReport();
        std::string error;
        int code = 0;
        link = MailslotHubLink::Open(client, &error, &code);
        ASSERT_NE(link, nullptr) << error;
        window = std::make_unique<CBriselDlg>(*link, MainConfig{{0xFA, 0xFA}, client, {}});
        window->show();
        ASSERT_TRUE(qx::rig::WaitFor([&] { return window->logic().state.Flags.Onan.received(); },
                                     qx::kit::Patient(20s)));
        window->logic().ToggleShowAll();  // every button, whatever the module offers
    }

    // Done, then the hub's own close.
    void Stop() {
        using namespace std::chrono_literals;
        window->BeginExit();
        EXPECT_TRUE(qx::rig::WaitFor([&] { return !window->isVisible(); }, qx::kit::Patient(5s)));
        EXPECT_EQ(hub->Stop(), 0) << hub->output();
    }

    qx::rig::Bench bench;
    qx::sim::Kv214Device* module = nullptr;
    std::unique_ptr<qx::rig::Hub> hub;
    std::unique_ptr<MailslotHubLink> link;
    std::unique_ptr<CBriselDlg> window;
};

}  // namespace qx::brisel::test
