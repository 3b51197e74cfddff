// The framework programs' module session: says when the target has gone
// quiet, when the bus behind the hub has (the adapter), when the target
// started again, when it is back, and when the hub has gone (which is not
// the target going quiet). The window's timer steps it with its clock, the
// master parser's and the hub connection's counts of frames heard and the
// hub connection's word on the hub; each answer is a line for the program
// log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/link/module_session.h"
#include "toolkit/link/notice_text.h"

namespace qx::toolkit {

class QXMasterParser;

class TargetQuietWatch {
  public:
    static constexpr std::uint64_t kQuietMs = QuietWatch::kQuietMs;
    static constexpr const char* kQuietLine =
        kJoinedText<"WARNING  The target has sent nothing for ", SecondsText<kQuietMs>(), " s.">.chars;
    static constexpr const char* kAdapterLine = kJoinedText<"WARNING  ", kBusQuietNotice>.chars;
    static constexpr const char* kRestartLine =
        "The target has started again: its values are read anew.";
    static constexpr const char* kBackLine = "The target is sending data again.";
    // Said once when the hub that served the program has gone: kHubGoneNotice.

    TargetQuietWatch();

    // What a window forgets when the target goes quiet.
    enum class Forget {
        kEverything,
        // The values the target keeps sending (Datum::Refreshes): an answer
        // to a one-off request is not expected again, so it stays.
        kRefreshing,
    };
    // The window's step, on the current globals (their hub connection, its
    // counts of the target's frames, its restarts and the other nodes' for
    // the bus, and the no-target rule: without a target silence says
    // nothing, nor where the window itself expects nothing, `listening`
    // false): when the target goes quiet, the bus does or the hub goes, the
    // values it showed are forgotten (shown as not available until the
    // target sends them again); a restart forgets every value. Takes the
    // model lock for that. Tells the list and the clone whether the module
    // may be blamed for what it does not take. The lines to log, in order.
    std::vector<std::string> Follow(std::uint64_t now_ms, QXMasterParser& master,
                                    Forget what = Forget::kEverything, bool listening = true);
    // What a window's title adds while its values are not current: the
    // target quiet, or answering "no data" for `no_data` of them; nothing
    // otherwise.
    static std::string TitleNote(bool quiet, std::size_t no_data);
    // The target (or the bus behind the hub) silent; not the hub gone.
    bool quiet() const { return !session_.live() && !session_.hub_gone(); }
    bool hub_gone() const { return session_.hub_gone(); }
    // Whether what was shown is no longer current: the target quiet or the
    // hub gone. While stale, the controls that act on the module's values
    // are off.
    bool stale() const { return !session_.live(); }
    const ModuleSession& session() const { return session_; }

  private:
    ModuleSession session_;
};

}  // namespace qx::toolkit
