// Event items (ONEVENT, ONTIMER, ONESHOT and their GO forms), the labels
// of a script ("@NAME" lines) and the queue of jumps that GO items leave
// for the next IDLE.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qx::hub {

enum class EventType : std::uint8_t {
    OnEvent = 1,
    OnEventGo = 2,
    OnTimer = 3,
    OnTimerGo = 4,
    OnOneShot = 5,
    OnOneShotGo = 6,
};

struct EventItem {
    // Timers count seconds up to a day at most: a longer period would never
    // fire in a session, and a wrapped one would fire every second.
    static constexpr std::int32_t kMaxPeriodSeconds = 86400;

    // From the text after the keyword.
    EventItem(EventType type, std::string_view text);

    EventType eventType;
    std::string eventName;
    std::string eventCommand;
    std::string eventTest;
    std::int32_t lastResult = 0;
    bool enabled = true;
    std::int32_t periodSeconds = 0;
    std::int32_t secondCount = 0;
    // A malformed test is logged once per item, not on every tick.
    bool testErrorLogged = false;
    // The period asked for was longer than kMaxPeriodSeconds.
    bool periodShortened = false;
    // Its command has a "{" without the "}" that closes it: it runs nothing.
    bool commandUnclosed = false;
    // The text after the keyword, as given: the same line run again (a
    // LOOP, a GOTO back) finds its item already there.
    std::string text;

    bool IsGo() const {
        return eventType == EventType::OnEventGo || eventType == EventType::OnTimerGo ||
               eventType == EventType::OnOneShotGo;
    }
    bool IsTest() const {
        return eventType == EventType::OnEvent || eventType == EventType::OnEventGo;
    }
};

// Items in creation order. Commands run by an item may add items, so
// callers walk it by index.
using EventList = std::vector<EventItem>;

// The first item of that exact name, or null.
EventItem* FindEvent(EventList& events, std::string_view name);

struct ExecPoint {
    std::string name;      // upper case
    std::size_t position;  // where the script goes on after a GOTO to it
};
using ExecPointList = std::vector<ExecPoint>;

// A ring of 100 script positions.
class GotoQueue {
  public:
    static constexpr std::size_t kCapacity = 100;

    // False (and dropped) when the queue is full.
    bool Push(std::size_t position);
    std::optional<std::size_t> Pop();
    void Clear() { count_ = read_ = write_ = 0; }
    std::size_t size() const { return count_; }

  private:
    std::array<std::size_t, kCapacity> slots_{};
    std::size_t count_ = 0;
    std::size_t read_ = 0;
    std::size_t write_ = 0;
};

// The jump that a GO item's command ("GOTO label") names: every label of
// that name, in list order, into the queue.
void QueueGoto(std::string_view command, const ExecPointList& points, GotoQueue& queue);

}  // namespace qx::hub
