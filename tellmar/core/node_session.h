// Tellmar's module session: says once that the hub this terminal
// registered with has gone, why a line the hub did not take was not sent,
// and, like every module program, when its node goes silent (or the whole
// bus behind the hub does) and when it is back. A hub that ends, killed or
// crashed, says nothing to its modules: its frames stop, and so they do
// when the node is only quiet. The hub connection tells them apart (its
// HubWatch looks at the hub's slot every kHubLookMs, and a write to the hub
// finds its end closed); this reads the connection's verdict and its counts
// of frames.
//
// Threads: the tick checks on the framework worker, a line the hub did not
// take on the window thread; whichever finds the hub gone first says so.
// The node's silence and return are found on the tick alone.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "toolkit/framework/parser.h"
#include "toolkit/link/module_session.h"
#include "toolkit/link/notice_text.h"

namespace qx::toolkit {
class HubConnection;
}  // namespace qx::toolkit

namespace qx::tellmar {

// What the terminal says of its node.
// The terminal asks its node nothing, so a silence is the node's only
// after the session's unpolled bound, and the bus's after kBusQuietMs.
inline constexpr const char* kNodeQuietLine =
    qx::toolkit::kJoinedText<"The node has sent nothing for ",
                             qx::toolkit::SecondsText<qx::toolkit::ModuleSession::kUnpolledQuietMs>(),
                             " s.">.chars;
inline constexpr const char* kNodeBackLine = "The node is sending again.";
inline constexpr const char* kNodeRestartLine = "The node has started again.";
inline constexpr const char* kBusQuietLine = qx::toolkit::kBusQuietNotice.chars;

// What the terminal says when the hub tells it that it puts nothing on the
// bus (the reason: HubHoldsFrames), and when it does again.
std::string LinesHeldLine(const std::string& why);
inline constexpr const char* kLinesGoAgainLine = "(Quexarion sends lines to the bus again)";

class NodeSession : public qx::toolkit::QXParser {
  public:
    // Called once, on the thread that found the hub gone.
    using GoneSink = std::function<void()>;
    // A line about the node (silent, back, started again, the bus silent),
    // on the tick's thread.
    using NodeSink = std::function<void(const std::string&)>;

    // Watches the hub that `hub` registered with (none: there is no hub),
    // and its node when `node` is given.
    NodeSession(qx::toolkit::HubConnection* hub, GoneSink gone, NodeSink node = nullptr);

    // The connection's verdict costs nothing to read, so every tick reads
    // it: the hub's end is said as soon as the connection has seen it.
    void OnTick() override;

    // True once the hub is gone: the connection has found it so, or never
    // reached a hub. (The program's own close releases the watch before it
    // unregisters.)
    bool Check();
    bool gone() const { return gone_.load(); }
    // Whether the node is heard (false while it, or the bus, is silent).
    bool node_live() const { return node_live_.load(); }
    // Why the hub did not take a frame: the hub gone, or the connection's
    // state. Has the connection look at the hub's slot first.
    std::string WhyNotTaken();

  private:
    qx::toolkit::HubConnection* hub_;
    GoneSink goneSink_;
    NodeSink nodeSink_;
    std::atomic<bool> gone_{false};
    std::atomic<bool> node_live_{true};
    // Stepped on the tick alone.
    qx::toolkit::ModuleSession session_;
    // Why the hub holds lines back, as last said (tick only).
    std::string held_;
};

}  // namespace qx::tellmar
