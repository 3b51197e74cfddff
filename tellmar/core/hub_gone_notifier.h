// Says once that the hub this terminal registered with has gone, and why a
// line the hub did not take was not sent. A hub that ends, killed or
// crashed, says nothing to its modules: its frames stop, and so they do when
// the node is only quiet. The hub connection tells them apart (its HubWatch
// looks at the hub's slot every kHubLookMs, and a write to the hub finds its
// end closed); this reads the connection's verdict.
//
// Threads: the tick checks on the framework worker, a line the hub did not
// take on the window thread; whichever finds the hub gone first says so.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "toolkit/link/parser.h"

namespace qx::toolkit {
class HubConnection;
}  // namespace qx::toolkit

namespace qx::tellmar {

class HubGoneNotifier : public qx::toolkit::QXParser {
  public:
    // Called once, on the thread that found the hub gone.
    using GoneSink = std::function<void()>;

    // Watches the hub that `hub` registered with (none: there is no hub).
    HubGoneNotifier(qx::toolkit::HubConnection* hub, GoneSink gone);

    // The connection's verdict costs nothing to read, so every tick reads
    // it: the hub's end is said as soon as the connection has seen it.
    void OnTick() override { Check(); }

    // True once the hub is gone: the connection has found it so, or never
    // reached a hub. (The program's own close releases the watch before it
    // unregisters.)
    bool Check();
    bool gone() const { return gone_.load(); }
    // Why the hub did not take a frame: the hub gone, or the connection's
    // state. Has the connection look at the hub's slot first.
    std::string WhyNotTaken();

  private:
    qx::toolkit::HubConnection* hub_;
    GoneSink goneSink_;
    std::atomic<bool> gone_{false};
};

}  // namespace qx::tellmar
