// The smallest hub the bus-service targets need: the bus service with its
// transmit path (to a conduit that drops the frames), the device list and a
// sink that checks every complete message, on a private mailslot folder.
#pragma once

#include <cstdlib>
#include <string>

#include "fuzz/fuzz_check.h"
#include "hub/adapters/conduit.h"
#include "hub/adapters/hub_transmitter.h"
#include "hub/bus/console_output.h"
#include "hub/bus/device_list.h"
#include "hub/bus/rvc_manager.h"
#include "platform/clock.h"
#include "platform/settings.h"
#include "rvc/j1939.h"

namespace fuzz {

// Complete messages as the script sinks see them. (Their DGN is whatever
// the sender gave: a transfer's three announced bytes, a module's four.)
class CheckingSink : public qx::hub::CookedFrameSink {
  public:
    void OnFrame(const qx::rvc::CookedFrameRecord& record) override {
        Check(record.length <= qx::j1939::kMaxTransportLength);
        ++messages;
    }
    std::size_t messages = 0;
};

struct MailslotFolder {
    MailslotFolder() {
        const std::string slots = Folder();
        setenv("QX_MAILSLOT_DIR", slots.c_str(), 1);
    }
};

struct HubFuzzContext : MailslotFolder {
    static qx::hub::RVCManager::Options ManagerOptions() {
        qx::hub::RVCManager::Options options;
        options.startPoll = false;
        return options;
    }

    HubFuzzContext() {
        manager.SetTransmit(&transmitter);
        manager.AddScriptSink(&sink);
    }
    ~HubFuzzContext() {
        manager.StopPoll();
        manager.RemoveScriptSink(&sink);
        manager.SetTransmit(nullptr);
    }

    qx::platform::SettingsStore settings{Folder() + "/registry.txt"};
    qx::platform::FakeClock clock;
    qx::hub::ConsoleOutput console;
    qx::hub::RVCManager manager{settings, console, ManagerOptions()};
    qx::hub::Conduit conduit{manager, settings};
    qx::hub::HubTransmitter transmitter{conduit, console};
    qx::hub::DeviceList devices{manager, console, clock};
    CheckingSink sink;
};

}  // namespace fuzz
