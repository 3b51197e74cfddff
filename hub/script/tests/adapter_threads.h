// Threads that feed frames of DGN 0x1FFFD into the bus service's intake as
// adapters do, until the object goes: thread t sends from 0x40 + t, its
// data made by `data(t, n)` for its n-th frame.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "hub/bus/console_output.h"
#include "hub/bus/rvc_manager.h"
#include "hub/script/rvc_datum.h"
#include "platform/settings.h"

namespace qx::hub {

// The bus service those threads feed: not polling, on its own server slot,
// with the script variables as its script sink while it lives.
struct ScriptBus {
    ScriptBus(const std::string& folder, const std::string& serverSlot)
        : settings(folder + "/registry.txt"), manager(settings, console, Options(serverSlot)) {
        manager.AddScriptSink(&variables);
    }
    ~ScriptBus() { manager.RemoveScriptSink(&variables); }

    static RVCManager::Options Options(const std::string& serverSlot) {
        RVCManager::Options options;
        options.startPoll = false;
        options.serverSlot = serverSlot;
        return options;
    }

    qx::platform::SettingsStore settings;
    ConsoleOutput console;
    RVCManager manager;
    DatumList variables;
};

class AdapterThreads {
  public:
    using Data = std::function<decltype(rvc::RawFrameRecord::data)(int thread, unsigned frame)>;

    AdapterThreads(RVCManager& manager, int count, Data data) {
        for (int t = 0; t < count; ++t) {
            threads_.emplace_back([this, &manager, data, t] {
                rvc::RawFrameRecord record;
                record.dgn = 0x1FFFD;
                record.source = static_cast<std::uint8_t>(0x40 + t);
                record.length = 8;
                record.priority = 6;
                for (unsigned n = 0; !stop_.load(); ++n) {
                    record.data = data(t, n);
                    manager.InputFrame(record);
                }
            });
        }
    }
    ~AdapterThreads() { Stop(); }

    void Stop() {
        stop_ = true;
        for (std::thread& thread : threads_) {
            if (thread.joinable()) {
                thread.join();
            }
        }
    }

  private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

}  // namespace qx::hub
