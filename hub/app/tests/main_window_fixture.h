// The main window over a real hub context: settings in a scratch folder, a
// fake clock that the tests step, frames fed into the bus service as an
// adapter would, and scripted dialogs.
#pragma once

#include <QApplication>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "hub/app/list_boxes.h"
#include "hub/app/quexarion_dlg.h"
#include "hub/app/tests/ui_fixture.h"
#include "hub/core/hub_context.h"
#include "platform/tests/scratch.h"
#include "tests/kit/wait.h"

namespace qx::hub {

class MainWindowTest : public ::testing::Test {
  protected:
    MainWindowTest() {
        std::filesystem::create_directories(hubDir);
        std::filesystem::create_directories(moduleDir);
        store.WriteString("Quexarion", "ModuleFolder", moduleDir);
        store.WriteDword("Quexarion", "AutoUpdate", 0);
        store.WriteDword("Quexarion", "ApoxAutoStart", 0);
    }
    ~MainWindowTest() override {
        window.reset();
        context.reset();
    }

    // Starts the hub and opens its window (module files written before are
    // in its module list).
    void Open() {
        HubContext::Options options;
        options.settings = &store;
        options.clock = &clock;
        options.notifier = &dialogs;
        options.loginPrompt = loginPrompt;
        options.hubFolder = hubDir;
        options.console.port = 0;
        HubContext::Outcome outcome = HubContext::Outcome::Running;
        context = HubContext::Start(options, &outcome);
        ASSERT_TRUE(context);
        window = std::make_unique<CQuexarionDlg>(*context, dialogs);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->started(); },
                                    int(qx::kit::Patient(std::chrono::seconds(1)).count())));
    }

    // Once an adapter's open beside the window has ended and the window's
    // timer has taken it up.
    bool OpenEnded(std::chrono::milliseconds bound = std::chrono::seconds(10)) {
        return QTest::qWaitFor([&] { return !window->Opening(); },
                               int(qx::kit::Patient(bound).count()));
    }

    // The relay login's dialog (none: cancelled).
    CloudLoginPrompt* loginPrompt = nullptr;

    // The window's timer for `ms` of the hub's time.
    void Run(int ms) {
        for (int t = 0; t < ms; t += 50) {
            clock.AdvanceMs(50);
            window->OnTimer();
        }
    }

    // A complete message from the bus.
    void Message(std::uint32_t dgn, std::uint8_t source, const std::string& data) {
        rvc::CookedFrameRecord record;
        record.dgn = dgn;
        record.source = source;
        record.length = static_cast<std::uint16_t>(data.size());
        std::copy(data.begin(), data.end(), record.data.begin());
        context->manager().DistributeCooked(record);
    }
    // A device with its node ("Make*Model*Serial*Unit*").
    void Device(std::uint8_t source, std::uint8_t defaultAddress, const std::string& product,
                std::uint8_t status = 0x05) {
        if (!product.empty()) {
            Message(0xFEEB, source, product);
        }
        Message(0x1FECA, source,
                std::string{static_cast<char>(status), static_cast<char>(defaultAddress), '\xFF',
                            '\xFF', '\xFF', '\xFF', '\xFF', '\xFF'});
    }
    // Selects the device list's row of that device, as a click does.
    void Select(int current, int defaultAddress) {
        DeviceListBox* list = window->deviceListBox();
        for (int i = 0; i < list->count(); ++i) {
            if (list->DeviceAt(i)->sourceAddress == current &&
                list->DeviceAt(i)->defaultSourceAddress == defaultAddress) {
                list->setCurrentRow(i);
                return;
            }
        }
        ADD_FAILURE() << "no row for " << current << "/" << defaultAddress;
    }
    void WriteModule(const std::string& name, const std::string& text) {
        std::ofstream(moduleDir + "/" + name, std::ios::binary) << text;
    }
    std::int64_t Dword(const char* name) {
        const auto value = store.ReadDword("Quexarion", name);
        return value ? static_cast<std::int64_t>(*value) : -1;
    }

    qx::kit::ScratchDir scratch;
    const std::string hubDir = scratch / "hub";
    const std::string moduleDir = scratch / "modules";
    qx::platform::SettingsStore store{scratch / "registry.txt"};
    qx::platform::FakeClock clock{1'773'316'800};  // 2026-03-12 12:00 UTC
    ScriptedDialogs dialogs;
    std::unique_ptr<HubContext> context;
    std::unique_ptr<CQuexarionDlg> window;
};

}  // namespace qx::hub
