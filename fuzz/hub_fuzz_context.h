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

using namespace qx::rvc;

namespace fuzz {

using qx::hub::Conduit;
using qx::hub::ConsoleOutput;
using qx::hub::CookedFrameSink;
using qx::hub::DeviceList;
using qx::hub::HubTransmitter;
using qx::hub::RVCManager;

// Complete messages as the script sinks see them. (Their DGN is whatever
// the sender gave: a transfer's three announced bytes, a module's four.)
class CheckingSink : public CookedFrameSink {
  public:
    void OnFrame(const CookedFrameRecord& record) override {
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
    static RVCManager::Options ManagerOptions() {
        RVCManager::Options options;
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
    ConsoleOutput console;
    RVCManager manager{settings, console, ManagerOptions()};
    Conduit conduit{manager, settings};
    HubTransmitter transmitter{conduit, console};
    DeviceList devices{manager, console, clock};
    CheckingSink sink;
};

}  // namespace fuzz
