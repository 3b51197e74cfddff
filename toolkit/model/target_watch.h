// Says when the target has gone quiet and when it is heard again, and when
// the hub has gone (which is not the target going quiet). The window's timer
// steps it with its clock, the master parser's count of frames heard and
// the hub connection's word on the hub; each answer is a line for the
// program log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "toolkit/link/quiet_watch.h"

namespace qx::toolkit {

class QXMasterParser;

class TargetQuietWatch {
  public:
    static constexpr std::uint64_t kQuietMs = QuietWatch::kQuietMs;
    static constexpr const char* kQuietLine = "WARNING  The target has sent nothing for 5 s.";
    static constexpr const char* kBackLine = "The target is sending data again.";
    // Said once when the hub that served the program has gone: kHubGoneNotice.

    // `heard`: every frame counted so far; `hub_gone`: the hub connection's
    // word; `silence_counts`: false where nothing is asked of one target,
    // so silence says nothing. The first step starts the watch. Once the hub
    // is gone that is said, and nothing more: not the target's silence that
    // follows from it, nor its return.
    std::optional<std::string> Step(std::uint64_t now_ms, std::uint64_t heard,
                                    bool hub_gone = false, bool silence_counts = true);
    // What a window forgets when the target goes quiet.
    enum class Forget {
        kEverything,
        // The values the target keeps sending (Datum::Refreshes): an answer
        // to a one-off request is not expected again, so it stays.
        kRefreshing,
    };
    // The window's step, on the current globals (their hub connection, and
    // the no-target rule: without a target silence says nothing, nor where
    // the window itself expects nothing, `listening` false): when the
    // target goes quiet or the hub goes, the values it showed are forgotten
    // (shown as not available until the target sends them again). Takes the
    // model lock for that; the line, as Step.
    std::optional<std::string> Watch(std::uint64_t now_ms, QXMasterParser& master,
                                     Forget what = Forget::kEverything, bool listening = true);
    // What a window's title adds while its values are not current: the
    // target quiet, or answering "no data" for `no_data` of them; nothing
    // otherwise.
    static std::string TitleNote(bool quiet, std::size_t no_data);
    bool quiet() const { return watch_.quiet(); }
    bool hub_gone() const { return watch_.hub_gone(); }
    // Whether what was shown is no longer current: the target quiet or the
    // hub gone.
    bool stale() const { return watch_.stale(); }

  private:
    QuietWatch watch_;
};

}  // namespace qx::toolkit
