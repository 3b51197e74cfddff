// Whether the hub this terminal registered with is still there. A hub that
// ends, killed or crashed, says nothing to its modules: its frames stop,
// and so they do when the node is only quiet. Its slot tells them apart:
// once the hub has gone nothing listens there, and a hub started since is
// another process, which does not know this terminal. The watch looks at
// the slot on the framework's tick (about once a second) and when a write
// to the hub has failed, and says once that the hub has gone.
//
// Threads: the tick looks on the framework worker, a failed write on the
// window thread; the watch's own lock keeps the two apart.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "toolkit/link/parser.h"

namespace qx::toolkit {
class HubConnection;
}  // namespace qx::toolkit

namespace tellmar {

class HubWatch : public qx::toolkit::QXParser {
  public:
    // What a look at the hub's slot found.
    struct Look {
        bool listening = false;
        // The process that reads the slot, when known.
        std::optional<int> process;
    };
    using Looker = std::function<Look()>;
    // Called once, on the thread that found the hub gone.
    using GoneSink = std::function<void()>;

    // Watches the hub that `hub` registered with (none: there is no hub).
    HubWatch(qx::toolkit::HubConnection* hub, GoneSink gone, Looker looker = LookAtHubSlot);

    void OnTick40() override { Check(); }

    // Looks at the hub's slot unless the hub is known to be gone; true once
    // it is. A connection that never reached a hub counts as gone. (The
    // program's own close releases the watch before it unregisters.)
    bool Check();
    bool gone() const { return gone_.load(); }
    // Why the hub did not take a frame: the hub gone, or the connection's
    // state. Looks at the slot again first.
    std::string WhyNotTaken();

    // Opens the hub's slot for writing, as a module does to reach it, and
    // closes it again unused.
    static Look LookAtHubSlot();

  private:
    qx::toolkit::HubConnection* hub_;
    GoneSink goneSink_;
    Looker looker_;
    std::mutex mutex_;
    std::optional<int> hubProcess_;  // the first process seen reading the slot
    std::atomic<bool> gone_{false};
};

}  // namespace tellmar
