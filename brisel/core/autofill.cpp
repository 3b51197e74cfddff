/*
 * Turns a module's autofill and water-pump state into the dialog's texts, and the dialog's clicks
 * into command frames, all through the DialogContext c_. Open resets the state that Tick then
 * advances. Each tick sends one of six polls in turn, asks for a status redraw once per round and
 * counts countdown_ down to a reload of the settings boxes. Redraw and SettingsView only read
 * c_.state, while the command methods read it to choose what to send; most of them set countdown_
 * to 5 so the boxes reload five ticks after the change. Open and Redraw share
 * shownImplementation_, so the list's selection is set only when the reported implementation
 * changes.
 */
#include "brisel/core/autofill.h"

#include "brisel/core/module_limits.h"
#include "brisel/core/text_format.h"

namespace qx::brisel {

namespace {

constexpr std::uint32_t kAutofillCommandDgn = 0x1FFB0;
constexpr std::uint32_t kWaterPumpCommandDgn = 0x1FFB2;
constexpr std::uint8_t kAutofillSettingsCode = 0xEE;  // sets what 0xED reports
constexpr std::uint8_t kPumpConfigCode = 0xD6;
constexpr std::uint8_t kPump2Code = 0xB7;
constexpr std::uint8_t kExternalCode = 0x7C;

// Percents go in half-percent steps; times are whole minutes and seconds.
// The top of each range stays below the values that mean "no data".
const std::array<TypedField, kAutofillBoxCount> kFields = {{
    {"Cutoff Level", 0, limits::kByte / 2, true, "%"},
    {"Run After (minutes)", 0, limits::kByte, true, ""},
    {"Run After (seconds)", 0, limits::kByte, true, ""},
    {"Timeout", 0, limits::kByte, true, "minutes"},
    {"AutoTrigger Level", 0, limits::kByte / 2, true, "%"},
}};

// Any type past 3 keeps its number visible, e.g. 7 gives "Undefined (7)".
std::string PumpTypeText(std::uint8_t type) {
    switch (type) {
        case 0:
            return "Internal";
        case 1:
            return "DC Load";
        case 2:
            return "DC Dimmer";
        case 3:
            return "External via RV-C";
        default:
            return Formatted("Undefined (%u)", type);
    }
}

// The module's own pump settings read plainly; for any other pump they are
// shown in parentheses.
std::string Setting(bool plain, const char* text) {
    // e.g. Setting(false, "Latching") gives "(Latching)".
    return plain ? text : std::string("(") + text + ")";
}

}  // namespace

const std::array<TypedField, kAutofillBoxCount> kAutofillFields = kFields;

// Ops 0 to 5 index the table; 15 gives "---" and every other value, 6 to 14 or above 15, gives
// "Unknown".
std::string LastFillOpText(std::uint8_t op) {
    static const char* const kTexts[] = {"Running", "Success", "Timeout",
                                         "Aborted", "Error",   "Bypass"};
    if (op < 6) {
        return kTexts[op];
    }
    return op == 15 ? "---" : "Unknown";
}

void AutofillCore::Open() {
    // Tick decrements this once per tick and reports loadSettings when it reaches 0, so 4 reloads
    // the boxes on the fourth tick.
    countdown_ = 4;
    pollIndex_ = 0;
    // 0xFF is the value Redraw uses for an implementation not yet reported, so the first Redraw
    // selects nothing until the module reports one, and then selects it.
    shownImplementation_ = 0xFF;
    // "---" until the module reports a pressure.
    c_.state.WaterPumpStatus.WaterPressure.value = -1.0f;
}

AutofillCore::Step AutofillCore::Tick() {
    static const SentFrame kPolls[] = {
        RequestFor(0x1FFB1), RequestFor(0x1FFB3), Command(0xEE),
        Command(0xD5),       Command(0xB7),       Command(0xC2),
    };
    // The index advances before sending, so after Open the first tick sends kPolls[1] and the
    // sixth sends kPolls[0], the one that asks for a redraw.
    pollIndex_ = (pollIndex_ + 1) % 6;
    c_.Send(kPolls[pollIndex_]);
    Step step;
    step.redrawStatus = pollIndex_ == 0;
    // The && stops the decrement at 0, so countdown_ never goes negative and loadSettings is true
    // on one tick per countdown; from 5 it comes on the fifth tick.
    step.loadSettings = countdown_ != 0 && --countdown_ == 0;
    return step;
}

AutofillCore::Status AutofillCore::Redraw() {
    const ModuleState& s = c_.state;
    Status v;
    v.pump = ReceivedText(s.WaterPumpStatus.PumpStatus, TwoBitText);
    v.fill = ReceivedText(s.AutofillStatus.FillStatus, TwoBitText);
    v.valve = ReceivedText(s.AutofillStatus.ValveStatus, TwoBitText);
    // An unreported second pump shows kNotReceived, a pump that pump2Enabled allows shows its
    // status, and one the module reports as absent shows "Disabled".
    v.pump2Status = !s.Flags.SecondWaterPump.received() ? kNotReceived
                    : pump2Enabled()                    ? ReceivedText(s.Pump2Status, TwoBitText)
                                                        : "Disabled";
    v.lastFillOp = ReceivedText(s.AutofillStatus.LastFillOp, LastFillOpText);
    const float pressure = s.WaterPumpStatus.WaterPressure.value;
    // Only a positive pressure is printed, so both the -1 set by Open and a reported 0 read "---".
    v.pressure = pressure > 0.0f ? Formatted("%8.1f", static_cast<double>(pressure)) : "---";
    const Byte& hookup = s.Flags.HookupDetection;
    v.hookupDetection = ChoiceText(hookup, "Enabled", "Disabled");
    // With hookup detection reported as 0, the detected state is not shown at all.
    v.hookupDetected = hookup.value == 0
                           ? kNotReceived
                           : ChoiceText(s.WaterPumpStatus.HookupDetected, "Detected", "No Hookup");
    v.threshold = ReceivedText(s.BlackFullThreshold, [](float percent) {
        return Formatted("%.0f %%", static_cast<double>(percent));
    });
    const Byte* options[] = {&s.CancelIfPumpStarted, &s.DisableIfBypassDetected,
                             &s.KeepPumpOnWhenFilling, &s.CheckPressureWhenFilling};
    for (int i = 0; i < 4; ++i) {
        // 1 is ticked and any other reported value unticked; 2, for an option not yet reported,
        // matches the Status default.
        v.options[i] = options[i]->received() ? (options[i]->value == 1 ? 1 : 0) : 2;
    }

    const Byte& type = s.PumpType;
    const bool internal = type.value == 0;
    // The pump's own settings, read plainly for the module's own pump.
    const auto setting = [&type, internal](const Byte& field, const char* on, const char* off) {
        return type.received() && field.received() ? Setting(internal, field.value != 0 ? on : off)
                                                   : std::string(kNotReceived);
    };
    v.pumpType = ReceivedText(type, PumpTypeText);
    // The instance is shown plainly only for pump types 1 and 2; e.g. type 0 with instance 3 gives
    // "(3)".
    v.rvcInstance =
        type.received() && s.PumpRvcInstance.received()
            ? Formatted(type.value == 1 || type.value == 2 ? "%u" : "(%u)", s.PumpRvcInstance.value)
            : kNotReceived;
    v.inputType = setting(s.PumpInputType, "On-Off Switch", "Momentary Switch");
    v.relayType = setting(s.PumpRelayType, "Latching", "Conventional");
    v.bypass = setting(s.BypassDetection, "Monitor Bypass", "Ignore Bypass");

    const Byte& implementation = s.AutofillImplementation;
    // Not reported (as after the module's restart): nothing selected, not
    // what it said before.
    const int implementationNow = implementation.received() ? implementation.value : 0xFF;
    // selectImplementation stays empty while the value is unchanged, so a choice made in the list
    // is not overwritten on every redraw.
    if (implementationNow != shownImplementation_) {
        v.selectImplementation = implementationNow;
        shownImplementation_ = implementationNow;
    }
    // Greyed only once the module said the autofill is its own.
    v.external = !implementation.received() || implementation.value != 0;
    if (v.external) {
        v.externalInstance = UnsignedText(s.ExternalAutofillInstance);
    }
    v.pump2 = pump2Enabled();
    return v;
}

AutofillCore::Settings AutofillCore::SettingsView() const {
    const ModuleState& s = c_.state;
    const auto percent = [](const Real& field) {
        return ReceivedText(field,
                            [](float v) { return Formatted("%.0f", static_cast<double>(v)); });
    };
    return {percent(s.CutoffLevel), UnsignedText(s.RunAfterMinutes),
            UnsignedText(s.RunAfterSeconds), UnsignedText(s.FillTimeoutMinutes),
            percent(s.AutoTriggerLevel)};
}

void AutofillCore::Send(AutofillCommand command) {
    struct Row {
        std::uint32_t dgn;
        std::initializer_list<std::uint8_t> data;
    };
    static const Row kRows[] = {
        {kAutofillCommandDgn, {0xFD}},     {kAutofillCommandDgn, {0xFC}},
        {kAutofillCommandDgn, {0xF7}},     {kAutofillCommandDgn, {0xF3}},
        {kWaterPumpCommandDgn, {0xFD}},    {kWaterPumpCommandDgn, {0xFC}},
        {kCommandDgn, {kPump2Code, 0xFD}}, {kCommandDgn, {kPump2Code, 0xFC}},
    };
    // kRows follows AutofillCommand's order, one row per value, so the enum's index picks the DGN
    // and data of that command.
    const Row& row = kRows[static_cast<int>(command)];
    c_.Send(Built(row.dgn, row.data));
    // The settings boxes reload on the fifth tick after the command.
    countdown_ = 5;
}

std::string AutofillCore::SendSettings(const Settings& typed) {
    std::array<std::uint8_t, kAutofillBoxCount> value{};
    // Boxes are read in AutofillBox order. The first refusal is returned and no frame is sent, so
    // a partly valid form changes nothing.
    for (int i = 0; i < kAutofillBoxCount; ++i) {
        const auto number = ReadTyped(typed[i], kFields[i]);
        if (!number) {
            return TypedRefusal(kFields[i], {}, typed[i]);
        }
        value[i] = static_cast<std::uint8_t>(*number);
    }
    using B = AutofillBox;
    auto at = [&value](B box) { return value[static_cast<int>(box)]; };
    // Percents are doubled into half-percent bytes, e.g. a typed cutoff of 40 sends 80; kFields
    // stops these at half of kByte, so the doubled value still fits. The 0xFF in data[5] puts 11
    // in every option field, which leaves all four options alone.
    c_.Send(
        Built(kCommandDgn,
              {kAutofillSettingsCode, static_cast<std::uint8_t>(at(B::CutoffLevel) * 2),
               at(B::RunAfterSeconds), at(B::Timeout),
               static_cast<std::uint8_t>(at(B::AutoTrigger) * 2), 0xFF, at(B::RunAfterMinutes)}));
    countdown_ = 5;
    return {};
}

bool AutofillCore::SetOption(AutofillOption option, bool checked) {
    static constexpr struct {
        Byte ModuleState::*field;
        const char* label;
    } kOptions[] = {
        {&ModuleState::CancelIfPumpStarted, "Cancel if Pump Started"},
        {&ModuleState::DisableIfBypassDetected, "Disable if Pump Bypass Detected"},
        {&ModuleState::KeepPumpOnWhenFilling, "Do Not Turn Off Water Pump When Filling"},
        {&ModuleState::CheckPressureWhenFilling, "Check Pressure When Filling"},
    };
    const auto& o = kOptions[static_cast<int>(option)];
    // Until the module has reported this option, nothing is sent and false is returned.
    if (!c_.Received(c_.state.*o.field, o.label)) {
        return false;
    }
    // Each option is a 2-bit field of data[5]; 11 leaves the others alone.
    const int bit = 2 * static_cast<int>(option);
    c_.Send(
        Command(kAutofillSettingsCode, 5,
                static_cast<std::uint8_t>((0xFFu & ~(3u << bit)) | (checked ? 1u << bit : 0u))));
    countdown_ = 5;
    return true;
}

void AutofillCore::Threshold(bool up) const {
    const Real& threshold = c_.state.BlackFullThreshold;
    const auto base = c_.StepBase(threshold, "Black Full Signal Threshold");
    if (!base) {
        return;
    }
    // In whole percent: the byte's 0.5 % steps, two at a time.
    const auto t = static_cast<std::uint8_t>(static_cast<unsigned>(*base * 2) & ~1u);
    constexpr limits::StepRule kRule{0, limits::kByte, 2, limits::AtEnd::kHold,
                                     limits::AtEnd::kHold};
    SentFrame frame = Command(kAutofillSettingsCode);
    // Only data[7] is set on top of the settings command frame.
    frame.data[7] = static_cast<std::uint8_t>(*limits::Next(kRule, t, up));
    c_.Send(frame);
}

void AutofillCore::SendPumpConfig(int byte, std::uint8_t value) {
    c_.Send(Command(kPumpConfigCode, byte, value));
    // As after the other commands, the boxes reload five ticks later.
    countdown_ = 5;
}

void AutofillCore::PumpInputType() {
    const Byte& v = c_.state.PumpInputType;
    if (c_.Received(v, "Pump Input Type")) {
        // The byte sent depends only on whether the module last reported 0; the relay type also
        // goes in data[1], and bypass detection in data[2].
        SendPumpConfig(1, v.value == 0 ? 0xFD : 0xFC);
    }
}

void AutofillCore::PumpRelayType() {
    const Byte& v = c_.state.PumpRelayType;
    if (c_.Received(v, "Pump Relay Type")) {
        SendPumpConfig(1, v.value == 0 ? 0xF7 : 0xF3);
    }
}

void AutofillCore::BypassDetection() {
    const Byte& v = c_.state.BypassDetection;
    if (c_.Received(v, "Bypass Detection")) {
        SendPumpConfig(2, v.value == 0 ? 0xFD : 0xFC);
    }
}

void AutofillCore::PumpType(bool up) {
    const auto base = c_.StepBase(c_.state.PumpType, "Pump Type");
    if (base) {
        // Steps by 1 between 0 and kPumpTypes - 1, going round at both ends.
        constexpr limits::StepRule kRule{0, limits::kPumpTypes - 1, 1, limits::AtEnd::kRound,
                                         limits::AtEnd::kRound};
        SendPumpConfig(3, static_cast<std::uint8_t>(*limits::Next(kRule, *base, up)));
    }
}

void AutofillCore::RvcInstance(bool up) {
    const Byte& v = c_.state.PumpRvcInstance;
    const auto base = c_.StepBase(v, "RV-C Instance");
    if (!base) {
        return;
    }
    // Instances 1 to the highest, round in both directions: "+" in the
    // byte, so from 255 it sends 0; "-" from past the top lands on it.
    constexpr limits::StepRule kRule{.lowest = 1,
                                     .highest = limits::kInstance,
                                     .atTop = limits::AtEnd::kWrapInField,
                                     .atBottom = limits::AtEnd::kWrap,
                                     .pullIn = limits::PullIn::kFromAbove};
    const auto next = static_cast<std::uint8_t>(*limits::Next(kRule, *base, up));
    // Asking is given the new instance, with a plain decimal text for it, before the frame goes
    // out.
    c_.Asking(v, next, [](unsigned i) { return std::to_string(i); });
    SendPumpConfig(4, next);
}

void AutofillCore::Implementation(int index) const {
    // The index goes out as is and countdown_ is not set, so this does not reload the settings
    // boxes.
    c_.Send(Built(kCommandDgn, {kExternalCode, static_cast<std::uint8_t>(index)}));
}

void AutofillCore::ExternalInstance(bool up) const {
    const Byte& v = c_.state.ExternalAutofillInstance;
    const auto base = c_.StepBase(v, "External Autofill Instance");
    if (!base) {
        return;
    }
    // Holds at 1 and at the highest instance instead of going round, unlike the pump's RV-C
    // instance.
    constexpr limits::StepRule kRule{1, limits::kInstance, 1, limits::AtEnd::kHold,
                                     limits::AtEnd::kHold};
    const auto next = static_cast<std::uint8_t>(*limits::Next(kRule, *base, up));
    c_.Asking(v, next, [](unsigned i) { return std::to_string(i); });
    // The new instance rides in data[2] of the same 0x7C command that Implementation uses, with
    // 0xFF in the byte where Implementation puts the index.
    c_.Send(Built(kCommandDgn, {kExternalCode, 0xFF, next}));
}

void AutofillCore::HookupDetection() const {
    const Byte& flag = c_.state.Flags.HookupDetection;
    if (!c_.Received(flag, "Hookup Detection")) {
        return;
    }
    // The unlock frame goes out ahead of the 0xC3 command that changes the flag; the byte in
    // data[2] depends only on whether the flag is now set.
    c_.SendUnlock();
    c_.Send(Command(0xC3, 2, flag.value != 0 ? 0x3F : 0x7F));
}

}  // namespace qx::brisel
