// How a write the module has not taken goes out again: at a steady pace,
// named in the log once it has gone out a set number of times without being
// taken, and then kept or dropped. Every program that resends a write until
// its module reports the value asks this one unit, each with its rule.
//
// What happens once a write is named differs between programs on purpose:
// a program that shows the write as pending and lets the technician ask
// again drops it (a module that refuses silently is not sent the same frame
// for ever); a program whose clone or page has no other way of getting the
// value to the module keeps it going until the module takes it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qx::toolkit {

enum class AfterNaming { kKeep, kDrop };

struct ResendRule {
    // Between two sends of one write.
    std::uint64_t period_ms;
    // Sends without the module taking the write before the log names it
    // (kNeverNamed: it is never named).
    int name_after;
    AfterNaming then;
};
inline constexpr int kNeverNamed = 0;

// The framework's item list: a second apart, named after 8 sends and then
// dropped; while a clone loads it keeps going (the clone's stuck dialog
// names what the module does not take).
inline constexpr ResendRule kItemListResend{1000, 8, AfterNaming::kDrop};
inline constexpr ResendRule kItemListCloneResend{1000, 8, AfterNaming::kKeep};
// Vontar's re-send pass: every fifth 250 ms tick, named after 8 sends and
// kept (its pages and its clone reach the module only through this pass).
inline constexpr ResendRule kVontarResend{1250, 8, AfterNaming::kKeep};
// Brisel's Features series: checked against the module's status 1.5 s after
// its last command; what it did not take goes once more, then is named and
// dropped.
inline constexpr ResendRule kFeaturesResend{1500, 2, AfterNaming::kDrop};

// The one line that names a write the module has not taken: the setting,
// the value asked for, how often it went out and the value the module
// reports.
std::string NotTakenWarning(std::string_view name, std::string_view asked, int sends,
                            std::string_view reports, AfterNaming then);

class PacedResend {
  public:
    // What to do with a write that is still not taken.
    struct Due {
        bool send = false;  // send it now (and call Sent)
        bool name = false;  // name it now (once per write)
        bool drop = false;  // stop asking for it: it is forgotten here
        int sends = 0;      // how often it has gone out so far
    };

    explicit PacedResend(ResendRule rule) : rule_(rule) {}

    // The write of `key`, asking for `asked`, which the module has not taken
    // at `now_ms`. A new value asked for starts afresh.
    Due Next(const void* key, const std::string& asked, std::uint64_t now_ms);
    Due Next(const void* key, const std::string& asked, std::uint64_t now_ms,
             const ResendRule& rule);
    // The write of `key` went out at `now_ms`.
    void Sent(const void* key, const std::string& asked, std::uint64_t now_ms);
    // The write went out once when it was asked for, at a time this unit
    // did not see: it counts, and the next send is due at once.
    void SentWhenAsked(const void* key, const std::string& asked);
    // Whether `key` is followed with `asked`.
    bool Follows(const void* key, const std::string& asked) const;
    void Forget(const void* key) { writes_.erase(key); }
    void Clear() { writes_.clear(); }
    // Forgets each write for which `gone(key, asked, named)` is true.
    void ForgetIf(
        const std::function<bool(const void* key, const std::string& asked, bool named)>& gone);
    const ResendRule& rule() const { return rule_; }

  private:
    struct Write {
        std::string asked;
        int sends = 0;
        bool timed = false;  // `last` is known
        std::uint64_t last = 0;
        bool named = false;
    };
    Write& Follow(const void* key, const std::string& asked);

    ResendRule rule_;
    std::unordered_map<const void*, Write> writes_;
};

}  // namespace qx::toolkit
