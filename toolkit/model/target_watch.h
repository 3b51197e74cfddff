// Says when the target has gone quiet and when it is heard again. The
// window's timer steps it with its clock and the master parser's count of
// frames heard; each answer is a line for the program log.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qx::toolkit {

class QXMasterParser;

class TargetQuietWatch {
  public:
    static constexpr std::uint64_t kQuietMs = 5000;
    static constexpr const char* kQuietLine = "WARNING  The target has sent nothing for 5 s.";
    static constexpr const char* kBackLine = "The target is sending data again.";

    // `heard`: every frame counted so far. The first step starts the watch.
    std::optional<std::string> Step(std::uint64_t now_ms, std::uint64_t heard);
    // What a window forgets when the target goes quiet.
    enum class Forget {
        kEverything,
        // The values the target keeps sending (Datum::Refreshes): an answer
        // to a one-off request is not expected again, so it stays.
        kRefreshing,
    };
    // The window's step: when the target goes quiet the values it showed
    // are forgotten (shown as not available until the target sends them
    // again). Takes the model lock for that; the line, as Step.
    std::optional<std::string> Watch(std::uint64_t now_ms, QXMasterParser& master,
                                     Forget what = Forget::kEverything);
    bool quiet() const { return quiet_; }

  private:
    bool started_ = false;
    bool quiet_ = false;
    std::uint64_t heard_ = 0;
    std::uint64_t since_ms_ = 0;
};

}  // namespace qx::toolkit
