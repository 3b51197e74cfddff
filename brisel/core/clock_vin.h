// The clock and VIN dialogs' logic: the network clock's texts, the PC clock
// frame, the CAN watchdog steppers, the time zone list and the VIN frames.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "brisel/core/dialog_core.h"
#include "rvc/date_time_frame.h"

namespace qx::brisel {

std::string ClockTimeText(unsigned hour, unsigned minute, unsigned second);
// A month the module reports as "error" reads "ERR", as a bad weekday does.
std::string ClockDateText(unsigned dayOfWeek, unsigned month, unsigned day, unsigned year,
                          bool monthError = false);
std::string WatchdogText(unsigned tenths);

// The clock setting frame (priority 5) carrying `clock`.
SentFrame ClockSettingFrame(const qx::rvc::DateTimeFrame& clock);

class ClockCore {
  public:
    explicit ClockCore(const DialogContext& context) : c_(context) {}

    struct View {
        std::string date, time, watchdog;
        // The list's selection, unless the user has the list open.
        std::optional<int> zone;  // -1: none selected; nullopt: leave the list as it is
    };
    View Refresh() const;
    // The queries of the watchdog's and the time zone's words (the main
    // window's, when a button opened it) again while their answers have
    // not come.
    void AskMissing() const;

    void SyncToPc(const qx::rvc::DateTimeFrame& clock) const { c_.Send(ClockSettingFrame(clock)); }
    void WatchdogUp() { StepWatchdog(true); }
    void WatchdogDown() { StepWatchdog(false); }
    void ZoneListOpened() { editing_ = true; }
    // Closing the list without a choice lets it follow the module again.
    void ZoneListClosed() { editing_ = false; }
    void ZoneSelected(int index);

    bool editing() const { return editing_; }

  private:
    void StepWatchdog(bool up);

    DialogContext c_;
    bool editing_ = false;
};

// The current VIN: the last '*'-separated field of the component
// identification (its closing '*' dropped); nullopt before one arrived.
std::optional<std::string> CurrentVin(const std::string& componentId);
// Why a typed VIN cannot be stored, or empty when it can: 17 characters
// of 0-9 and A-Z without I, O and Q (small letters count as capitals).
std::string VinRefusal(const std::string& typed);
// The three VIN frames for a typed VIN: 17 characters, digits and capitals
// kept, small letters made capital, anything else and missing ones 'X'.
std::array<SentFrame, 3> VinFrames(const std::string& typed);

}  // namespace qx::brisel
