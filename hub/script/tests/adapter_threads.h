// Threads that feed frames of DGN 0x1FFFD into the bus service's intake as
// adapters do, until the object goes: thread t sends from 0x40 + t, its
// data made by `data(t, n)` for its n-th frame.
#pragma once

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "hub/bus/rvc_manager.h"

class AdapterThreads {
  public:
    using Data = std::function<decltype(RawFrameRecord::data)(int thread, unsigned frame)>;

    AdapterThreads(RVCManager& manager, int count, Data data) {
        for (int t = 0; t < count; ++t) {
            threads_.emplace_back([this, &manager, data, t] {
                RawFrameRecord record;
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
