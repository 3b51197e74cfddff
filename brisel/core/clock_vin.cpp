/*
 * Turns the module's clock fields into display texts and builds the frames that set the clock, the
 * CAN watchdog, the time zone handling and the VIN. ClockCore reads the shared module state
 * through its dialog context. ZoneSelected and StepWatchdog name the field, record the value asked
 * for, mark it on the field, send the unlock frame and then the command, in that order. A typed
 * VIN is checked by VinRefusal and split by VinFrames into three frames of up to six characters
 * each.
 */
#include "brisel/core/clock_vin.h"

#include <cstdio>

#include "brisel/core/module_limits.h"
#include "brisel/core/text_format.h"
#include "toolkit/values/value_text.h"

namespace qx::brisel {

// Converts a 24-hour reading to 12-hour text: hour 13 gives "1:05:09 PM", hour 0 gives "12:05:09
// AM" and hour 12 gives "12:05:09 PM".
std::string ClockTimeText(unsigned hour, unsigned minute, unsigned second) {
    char text[40];
    if (hour > 12) {
        std::snprintf(text, sizeof text, "%u:%02u:%02u PM", hour - 12, minute, second);
    } else if (hour == 0) {
        std::snprintf(text, sizeof text, "12:%02u:%02u AM", minute, second);
    } else if (hour == 12) {
        std::snprintf(text, sizeof text, "12:%02u:%02u PM", minute, second);
    } else {
        std::snprintf(text, sizeof text, "%u:%02u:%02u AM", hour, minute, second);
    }
    return text;
}

std::string ClockDateText(unsigned dayOfWeek, unsigned month, unsigned day, unsigned year,
                          bool monthError) {
    static const char* const kDays[] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
    // Weekday 1 is SUN and 7 is SAT; 0 or anything above 7 reads "ERR".
    const char* weekday = dayOfWeek >= 1 && dayOfWeek <= 7 ? kDays[dayOfWeek - 1] : "ERR";
    char text[48];
    if (monthError) {
        // Only the month slot reads ERR here; the year gets at least two digits, so year 5 prints
        // as "05".
        std::snprintf(text, sizeof text, "%s  ERR/%u/%02u", weekday, day, year);
    } else {
        std::snprintf(text, sizeof text, "%s  %u/%u/%02u", weekday, month, day, year);
    }
    return text;
}

std::string WatchdogText(unsigned tenths) {
    // The byte counts tenths of a second padded to width 5, so 250 gives " 25.0 sec".
    return qx::values::FormatC("%5.1f sec", tenths * 0.1);
}

SentFrame ClockSettingFrame(const qx::rvc::DateTimeFrame& clock) {
    // The frame is built with no data bytes and then takes every data byte of the clock frame.
    SentFrame frame = Built(qx::rvc::DateTimeFrame::kDgn, {}, 5);
    frame.data = clock.data;
    return frame;
}

ClockCore::View ClockCore::Refresh() const {
    const auto& t = c_.state.DateTime;
    View view;
    // The time only as a whole: a part missing (not yet sent, or the clock
    // no longer current) leaves it unknown.
    const bool time = t.Hour.received() && t.Minute.received() && t.Second.received();
    // A month the module reports as an error is shown as such.
    const bool month = t.Month.received() || (t.Month.noValue() && t.Month.error);
    // The date needs all four parts; only the month may stand in as an error.
    const bool date = t.DayOfWeek.received() && month && t.Day.received() && t.Year.received();
    view.time = time ? ClockTimeText(t.Hour.value, t.Minute.value, t.Second.value) : kNotReceived;
    view.date = date ? ClockDateText(t.DayOfWeek.value, t.Month.value, t.Day.value, t.Year.value,
                                     t.Month.error)
                     : kNotReceived;
    view.watchdog = ReceivedText(c_.state.Flags.CanWatchdog, WatchdogText);
    // While the user has the list open, zone stays nullopt so the list is left as the user has it.
    if (!editing_ && !c_.state.Flags.TimeZoneHandling.received()) {
        view.zone = -1;  // nothing selected until the module says which
    } else if (!editing_) {
        view.zone = c_.state.Flags.TimeZoneHandling.value;
    }
    return view;
}

void ClockCore::AskMissing() const {
    // Each query is resent only while its field is unreceived, so repeated calls stop once the
    // answers arrive.
    if (!c_.state.Flags.CanWatchdog.received()) {
        c_.Send(Command(0xC2));
    }
    if (!c_.state.Flags.TimeZoneHandling.received()) {
        c_.Send(Command(0x77));
    }
}

void ClockCore::ZoneSelected(int index) {
    // List index 0 means Auto (0); any other index means Manual (1).
    const std::uint8_t manual = index != 0 ? 1 : 0;
    Byte& zone = c_.state.Flags.TimeZoneHandling;
    c_.Naming(zone, "Time Zone Handling");
    c_.Asking(zone, manual, [](std::uint8_t m) { return m != 0 ? "Manual" : "Auto"; });
    zone.Ask(manual);
    c_.SendUnlock();
    // Command 0x78 carries 0xDF for Manual and 0xCF for Auto.
    c_.Send(Built(kCommandDgn, {0x78, static_cast<std::uint8_t>(manual ? 0xDF : 0xCF)}));
    // Clearing editing_ lets Refresh follow the module's reported zone again.
    editing_ = false;
}

void ClockCore::StepWatchdog(bool up) {
    Byte& watchdog = c_.state.Flags.CanWatchdog;
    // StepBase logs and returns nothing while the watchdog has no reported value, so nothing is
    // sent.
    const auto base = c_.StepBase(watchdog, "CAN Watchdog");
    if (!base) {
        return;
    }
    // 0.1 s to 25 s, round in both directions.
    constexpr limits::StepRule kRule{1, limits::kByte, 1, limits::AtEnd::kWrap,
                                     limits::AtEnd::kWrap};
    const unsigned next = *limits::Next(kRule, *base, up);
    // Asking must follow StepBase, which named the setting; the unlock frame goes out just before
    // command 0xC3 carrying the new value.
    c_.Asking(watchdog, static_cast<std::uint8_t>(next), WatchdogText);
    watchdog.Ask(static_cast<std::uint8_t>(next));
    c_.SendUnlock();
    c_.Send(Command(0xC3, 7, static_cast<std::uint8_t>(next)));
}

std::optional<std::string> CurrentVin(const std::string& componentId) {
    if (componentId.empty()) {
        return std::nullopt;
    }
    // Drops the closing '*' and keeps what follows the last remaining '*': "A*B*XYZ*" gives "XYZ";
    // with no '*' left, the whole rest is the VIN.
    const std::string rest = componentId.substr(0, componentId.size() - 1);
    const auto star = rest.rfind('*');
    return star == std::string::npos ? rest : rest.substr(star + 1);
}

std::string VinRefusal(const std::string& typed) {
    // The length is checked first, counting bytes; characters are checked only at 17.
    if (typed.size() != 17) {
        return "A VIN has 17 characters; this one has " + std::to_string(typed.size()) + ".";
    }
    for (char c : typed) {
        // Small letters are folded to capitals before the check, so "a" passes like "A".
        const char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        const bool allowed =
            (upper >= '0' && upper <= '9') ||
            (upper >= 'A' && upper <= 'Z' && upper != 'I' && upper != 'O' && upper != 'Q');
        if (!allowed) {
            return std::string("A VIN holds only 0-9 and A-Z without I, O and Q; \"") + c +
                   "\" is not allowed.";
        }
    }
    return {};
}

std::array<SentFrame, 3> VinFrames(const std::string& typed) {
    // Pads with underscores and cuts to 17 characters; the loop below turns the underscores into
    // 'X', so "1A2" becomes "1A2" followed by 14 'X'.
    std::string vin = (typed + std::string(21, '_')).substr(0, 17);
    for (char& c : vin) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        } else if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))) {
            c = 'X';
        }
    }
    std::array<SentFrame, 3> frames;
    // Each frame carries 0xE0 and its part index 0, 1 or 2; characters 0-5, 6-11 and 12-16 fill
    // data[2] onward, so the third frame gets only five and its data[7] stays as Built left it.
    for (std::uint8_t part = 0; part < 3; ++part) {
        frames[part] = Built(kCommandDgn, {0xE0, part});
        for (std::size_t i = 0; i < 6 && part * 6 + i < 17; ++i) {
            frames[part].data[2 + i] = static_cast<std::uint8_t>(vin[part * 6 + i]);
        }
    }
    return frames;
}

}  // namespace qx::brisel
