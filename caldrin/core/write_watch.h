// The list resends a write the module has not confirmed, 20 times a second,
// for as long as it takes. A technician must hear of a setting the module
// will not take, once, and again when it finally does: the watch says so
// in the program log.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qx::toolkit {
class Datum;
}  // namespace qx::toolkit

namespace qx::caldrin {

using qx::toolkit::Datum;

class WriteWatch {
  public:
    // How long a write may wait for the module before it is reported.
    static constexpr std::uint64_t kPatienceMs = 5000;

    // Looks at every item once (call with the model lock held, e.g. at each
    // refresh of the list); `nowMs` is any monotonic clock.
    void Check(const std::vector<Datum*>& items, std::uint64_t nowMs);
    // Stops watching what it watches (a clone takes the writes over).
    void Forget() { waiting_.clear(); }

  private:
    struct Waiting {
        std::string wanted;  // the value being written
        std::uint64_t since;
        bool reported;
    };
    std::map<Datum*, Waiting> waiting_;
};

}  // namespace qx::caldrin
