/*
 * Turns the Features dialog's rows into switch commands and carries a press through to its
 * confirmation. FeatureCommands makes one frame for a press, or a series that also clears
 * conflicting switches. For a series, Press records each switch its frames set as a Check. Start
 * sends the first frame at once and queues the rest in pending_. Repeated Service calls send the
 * queue one frame per pacing gap; Checking then waits, polls, and hands the reports to Judge,
 * which compares them with what was asked and resends or logs through resends_. A change in the
 * sender's link-loss count since the press ends all of it in EndOnLinkLoss.
 */
#include "brisel/core/features.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "brisel/core/text_format.h"

namespace qx::brisel {

namespace {

using F = FeatureFlags;

// Each row holds its group, its label, three integers and the FeatureFlags member it shows and
// commands. Texts walks this same array, so text i belongs to row i.
constexpr FeatureRow kFeatureRows[] = {
    {"Surgeguard", "Transfer Switch", 1067, 1068, 1069, &F::TransferSwitch},
    {"Surgeguard", "Model 34520", 1072, 1073, 1074, &F::Model34520},
    {"Generators", "Onan", 1010, 1086, 1087, &F::Onan},
    {"Generators", "Non-RVC Gen", 1138, 1139, 1140, &F::NonRvcGen},
    {"Generators", "w/J1939 ", 1257, 1258, 1259, &F::WithJ1939},
    {"AutoGenStart", "GenStart", 1021, 1022, 1023, &F::GenStart},
    {"AutoGenStart", "RVIA 2010 Compliance", 1034, 1035, 1036, &F::Rvia2010Compliance},
    {"AutoGenStart", "Ignore External Activity", 1272, 1273, 1274, &F::IgnoreExternalActivity},
    {"Inverters", "Xanbus", 1150, 1151, 1152, &F::Xanbus},
    {"Inverters", "Outback", 1239, 1240, 1241, &F::Outback},
    {"Inverters", "Outback on Gen Port", 1289, 1290, 1291, &F::OutbackOnGenPort},
    {"Inverters", "Li Mgmt", 1000, 1001, 1002, &F::LiMgmt},
    {"Inverters", "DC Monitor", 1007, 1008, 1009, &F::DcMonitor},
    {"Inverters", "Volta", 1003, 1004, 1005, &F::Volta},
    {"Water System", "Autofill", 1012, 1013, 1014, &F::Autofill},
    {"Water System", "Water Pump", 1075, 1076, 1077, &F::WaterPump},
    {"Water System", "2nd Water Pump", 1279, 1280, 1281, &F::SecondWaterPump},
    {"Water System", "Water Pressure", 1304, 1305, 1306, &F::WaterPressure},
    {"Chassis Interface", "Chassis Status", 1091, 1092, 1093, &F::ChassisStatus},
    {"Chassis Interface", "J1939 Bridge", 1098, 1099, 1100, &F::J1939Bridge},
    {"Chassis Interface", "Charge Bridge", 1269, 1270, 1271, &F::ChargeBridge},
    {"Chassis Interface", "Charge Bridge AGS", 1294, 1295, 1296, &F::ChargeBridgeAgs},
    {"Tanks", "Analog Sensors", 1080, 1081, 1082, &F::AnalogSensors},
    {"Tanks", "TQB Tanks", 1101, 1102, 1103, &F::TqbTanks},
    {"Tanks", "LPG Tank", 1083, 1084, 1085, &F::LpgTank},
    {"Serial Protocols", "Serial Monitor", 1202, 1203, 1204, &F::SerialMonitor},
    {"Serial Protocols", "RWK Protocol", 1213, 1214, 1215, &F::RwkProtocol},
    {"Miscellaneous Devices", "Block Heater", 1624, 1625, 1626, &F::BlockHeater},
    {"Miscellaneous Devices", "DC Disconnect", 1097, 1045, 1046, &F::DcDisconnect},
    {"Miscellaneous Devices", "Thermometer", 1094, 1095, 1096, &F::Thermometer},
    {"Miscellaneous Devices", "Floor Heat", 1088, 1089, 1090, &F::FloorHeat},
    {"Miscellaneous Devices", "Heat Control", 1197, 1198, 1199, &F::HeatControl},
    {"Miscellaneous Devices", "Cool Control", 1200, 1201, 1205, &F::CoolControl},
    {"Miscellaneous Devices", "Awning Control", 1194, 1195, 1196, &F::AwningControl},
    {"Miscellaneous Devices", "Slide Room", 1248, 1249, 1250, &F::SlideRoom},
    {"Miscellaneous Devices", "Climate Control", 1224, 1225, 1226, &F::ClimateControl},
    {"Miscellaneous Devices", "Water Heater", 1266, 1267, 1268, &F::WaterHeater},
    {"Miscellaneous Devices", "Load Shed Monitor", 1311, 1312, 1313, &F::LoadShedMonitor},
    {"Miscellaneous Devices", "Door Lock Output", 1611, 1612, 1613, &F::DoorLockOutput},
    {"Miscellaneous Devices", "Lithionics Battery", 1324, 1325, 1326, &F::LithionicsBattery},
    {"Miscellaneous Devices", "Rec Battery", 1327, 1328, 1329, &F::RecBattery},
    {"Miscellaneous Devices", "Elite Battery", 1321, 1322, 1323, &F::EliteBattery},
    {"Miscellaneous Devices", "Valence BMS", 1330, 1331, 1332, &F::ValenceBms},
};

// Writes `value` at the switch's place in an existing frame, so one frame can set more than one
// switch, as the generator pair does.
void Put(SentFrame& frame, const FlagPlace& place, std::uint8_t value) {
    place.Place(value, frame.data);
}

// What a command sets a switch to: 0 off, 1 on, 3 left as it is.
std::uint8_t SetIn(const SentFrame& frame, const FlagPlace& place) {
    // An absent raw value becomes 3, the value SendCommand and Press skip when they look for the
    // switches a frame sets.
    return static_cast<std::uint8_t>(place.RawIn(frame.data).value_or(3));
}

}  // namespace

std::span<const FeatureRow> FeatureRows() {
    return kFeatureRows;
}

// Linear search of FlagPlaces by member pointer. A field with no place is a programming error and
// throws rather than returning.
const FlagPlace& PlaceOf(Byte FeatureFlags::*field) {
    for (const FlagPlace& place : FlagPlaces()) {
        if (place.field == field) {
            return place;
        }
    }
    throw std::logic_error("feature switch without a place");
}

// Only the named switch is written into the frame that Command makes for the switch's set code.
SentFrame FeatureCommand(Byte FeatureFlags::*field, std::uint8_t value) {
    const FlagPlace& place = PlaceOf(field);
    SentFrame frame = Command(SetCodeOf(place.code));
    Put(frame, place, value);
    return frame;
}

// A "-" press always gives one frame that turns the switch off. Conflicts are cleared only when a
// switch goes on.
std::vector<SentFrame> FeatureCommands(const FeatureRow& row, bool plus) {
    if (!plus) {
        return {FeatureCommand(row.field, 0)};
    }
    // For example, "+" on DC Disconnect gives a series of 4 frames. The first goes at once and the
    // others follow at 1 s, 2 s and 3 s, paced by Service.
    const auto f = row.field;
    if (f == &F::Onan || f == &F::NonRvcGen) {
        // The two generator kinds exclude each other within one frame.
        SentFrame frame = FeatureCommand(f, 1);
        // The opposite generator kind is set off in the same frame. That keeps this a single
        // command, with no series and no checks.
        Put(frame, PlaceOf(f == &F::Onan ? &F::NonRvcGen : &F::Onan), 0);
        return {frame};
    }
    // DC Disconnect on clears Awning Control, Water Heater and Floor Heat, each in its own frame
    // after the "on" frame.
    if (f == &F::DcDisconnect) {
        return {FeatureCommand(f, 1), FeatureCommand(&F::AwningControl, 0),
                FeatureCommand(&F::WaterHeater, 0), FeatureCommand(&F::FloorHeat, 0)};
    }
    // Floor Heat on clears Awning Control and DC Disconnect. Water Heater is left as it is.
    if (f == &F::FloorHeat) {
        return {FeatureCommand(f, 1), FeatureCommand(&F::AwningControl, 0),
                FeatureCommand(&F::DcDisconnect, 0)};
    }
    if (f == &F::AwningControl) {
        return {FeatureCommand(f, 1), FeatureCommand(&F::DcDisconnect, 0),
                FeatureCommand(&F::FloorHeat, 0)};
    }
    // Water Heater on clears only DC Disconnect.
    if (f == &F::WaterHeater) {
        return {FeatureCommand(f, 1), FeatureCommand(&F::DcDisconnect, 0)};
    }
    // Every other row is a single frame, so Press records no checks and no check phase follows.
    return {FeatureCommand(f, 1)};
}

void FeaturesCore::Poll() const {
    // Checking calls this to ask for a fresh status after a series.
    for (std::uint8_t code : std::to_array<std::uint8_t>({0xF4, 0xC2, 0x77})) {
        c_.Send(Command(code));
    }
}

std::vector<std::string> FeaturesCore::Texts() const {
    std::vector<std::string> texts;
    texts.reserve(std::size(kFeatureRows));
    for (const FeatureRow& row : kFeatureRows) {
        texts.push_back(ReceivedText(c_.state.Flags.*row.field, TwoBitText));
    }
    return texts;
}

// Finds the first place in FlagPlaces that this frame sets: its set code must match data byte 0
// and its value must not be 3. It names that place and its On/Off for the dialog context. An
// unlock precedes every frame, in a series as well.
void FeaturesCore::SendCommand(const SentFrame& frame) const {
    // Named by its first switch, for a refusal (every setting of the module
    // shares one PGN).
    for (const FlagPlace& place : FlagPlaces()) {
        const std::uint8_t value = SetIn(frame, place);
        // Comparing with data byte 0 skips places that belong to other commands, even where their
        // bits in this frame read as something other than 3.
        if (SetCodeOf(place.code) == frame.data[0] && value != 3) {
            c_.Naming(c_.state.Flags.*place.field, std::string(place.label));
            c_.Describing(value != 0 ? "On" : "Off");
            break;
        }
    }
    c_.SendUnlock();
    c_.Send(frame);
}

void FeaturesCore::EndOnLinkLoss() {
    // A check whose frame is still queued was never sent. Any other check was sent, but its result
    // is unknown.
    const qx::toolkit::LinkLoss loss = c_.sender.LastLinkLoss();
    for (const Check& check : checks_) {
        const bool unsent =
            std::find(pending_.begin(), pending_.end(), check.frame) != pending_.end();
        const std::string label(PlaceOf(check.field).label);
        if (unsent) {
            c_.log(qx::toolkit::NotSentOnLinkLoss("Features: " + label, Asked(check), loss));
        } else {
            c_.log("Features: " + label + " = " + Asked(check) +
                   " is not confirmed: the link to the module was lost: " +
                   qx::toolkit::LinkLossCause(loss) +
                   ". It is not sent again when the link is "
                   "back: check it then.");
        }
    }
    // Unsent frames are only counted here when no check covers them.
    if (checks_.empty() && !pending_.empty()) {
        c_.log("Features: " + std::to_string(pending_.size()) +
               " command(s) of the series were not sent: the link to the module was lost: " +
               qx::toolkit::LinkLossCause(loss) + ". Press again once the module is heard.");
    }
    // Clearing everything and returning to Idle lets the next Press through. Nothing is resent
    // when the link returns.
    pending_.clear();
    checks_.clear();
    resends_.Clear();
    phase_ = Phase::Idle;
}

void FeaturesCore::Press(const FeatureRow& row, bool plus) {
    // A press while frames are queued or a check runs does nothing.
    if (busy() || checking()) {
        return;
    }
    const auto commands = FeatureCommands(row, plus);
    // The baseline that Service compares against. Any loss after this point ends the press.
    losses_ = c_.sender.LinkLosses();
    checks_.clear();
    resends_.Clear();
    // A single frame is sent unchecked. Only a series records checks.
    if (commands.size() > 1) {
        // A series keeps switches apart: each of its commands is checked.
        for (const SentFrame& frame : commands) {
            for (const FlagPlace& place : FlagPlaces()) {
                const std::uint8_t value = SetIn(frame, place);
                if (SetCodeOf(place.code) == frame.data[0] && value != 3) {
                    // The check keeps its frame so that Judge can resend exactly that frame.
                    checks_.push_back({place.field, value, frame});
                }
            }
        }
    }
    Start(commands);
}

std::string FeaturesCore::Asked(const Check& check) {
    return check.value != 0 ? "On" : "Off";
}

// `commands` must not be empty. FeatureCommands always returns at least one frame, and Judge calls
// this only with frames to resend.
void FeaturesCore::Start(const std::vector<SentFrame>& commands) {
    SendCommand(commands.front());
    pending_.assign(commands.begin() + 1, commands.end());
    const std::uint64_t now = clock_.MonotonicMs();
    for (const Check& check : checks_) {
        // Tells resends_ each checked switch was sent at `now`. Judge later asks it whether to
        // send again or to name the switch.
        resends_.Sent(KeyOf(check), Asked(check), now);
    }
    pace_.Start(now);
    // While frames are queued the phase stays Idle. Service moves it to Waiting after the last one
    // goes out.
    phase_ = Phase::Idle;
    // The last command is already out (a one-frame resend from Judge), so waiting for it to take
    // effect begins now.
    if (pending_.empty() && !checks_.empty()) {
        phase_ = Phase::Waiting;
        applying_.Start(now);
    }
}

bool FeaturesCore::Service() {
    // One command per call, each a full gap after the one before, however
    // late the call comes.
    const std::uint64_t now = clock_.MonotonicMs();
    // The loss check comes first, so no queued frame goes out after the link was lost.
    if ((busy() || checking()) && c_.sender.LinkLosses() != losses_) {
        EndOnLinkLoss();
        return false;
    }
    // The pace restarts at the moment of sending, not at the moment it fell due. If pace started
    // at 0 and this call comes at 2500, one frame goes out and the next is due at 3500, not at
    // once.
    if (!pending_.empty() && pace_.RanOut(now)) {
        SendCommand(pending_.front());
        pending_.pop_front();
        pace_.Start(now);
        // The series' last frame has gone, so applying_ starts timing the module's time to apply
        // it.
        if (pending_.empty() && !checks_.empty()) {
            phase_ = Phase::Waiting;
            applying_.Start(now);
        }
    }
    if (pending_.empty() && checking()) {
        Checking(now);
    }
    // Stays true until the queue is empty and the check phase has returned to Idle.
    return busy() || checking();
}

void FeaturesCore::Checking(std::uint64_t now) {
    FeatureFlags& flags = c_.state.Flags;
    // Waiting: nothing happens until applying_ runs out, and then the status is asked for.
    if (phase_ == Phase::Waiting) {
        if (!applying_.RanOut(now)) {
            return;
        }
        // Only a status asked for from now on tells what the module took.
        for (const Check& check : checks_) {
            (flags.*check.field).state.Lost(qx::toolkit::NotCurrent::kNeverHeard);
        }
        Poll();
        poll_.Start(now);
        phase_ = Phase::Reading;
        reading_.Start(now);
        return;
    }
    // Restarting reading_ at each call while values are not current means the 3000 ms bound counts
    // only from when they are current again.
    if (!c_.ValuesCurrent()) {
        // The module, the adapter or the hub is away: what it does not
        // report meanwhile says nothing of the change. The check waits.
        reading_.Start(now);
        return;
    }
    const bool read = std::all_of(checks_.begin(), checks_.end(), [&flags](const Check& check) {
        return (flags.*check.field).received();
    });
    // All reports are in, so Judge compares them with what was asked.
    if (read) {
        Judge();
    } else if (reading_.RanOut(now)) {
        for (const Check& check : checks_) {
            if (!(flags.*check.field).received()) {
                c_.log(std::string("Features: the KV-214 did not report ") +
                       std::string(PlaceOf(check.field).label) + " after the change");
            }
        }
        // Unreported switches are logged and dropped, with no resend.
        checks_.clear();
        phase_ = Phase::Idle;
    } else if (poll_.RanOut(now)) {
        Poll();
        poll_.Start(now);
    }
}

void FeaturesCore::Judge() {
    const FeatureFlags& flags = c_.state.Flags;
    std::vector<Check> missed;
    for (const Check& check : checks_) {
        // Switches that report what was asked are settled and drop out. A report of 2 never
        // matches, since the asked value is 0 or 1.
        if ((flags.*check.field).value != check.value) {
            missed.push_back(check);
        }
    }
    phase_ = Phase::Idle;
    checks_ = missed;
    if (missed.empty()) {
        return;
    }
    // Lost on the way (the module away for a moment): once more; then named.
    const std::uint64_t now = clock_.MonotonicMs();
    std::vector<Check> again;
    std::vector<SentFrame> frames;
    for (const Check& check : missed) {
        // resends_ decides for each missed switch: send it again, name it in the log, or both.
        const qx::toolkit::PacedResend::Due due = resends_.Next(KeyOf(check), Asked(check), now);
        if (due.name) {
            const std::uint8_t reported = (flags.*check.field).value;
            // The reported value is shown as On for 1, Off for 0, and Err for anything else.
            c_.log(qx::toolkit::NotTakenWarning(PlaceOf(check.field).label, Asked(check), due.sends,
                                                reported == 1   ? "On"
                                                : reported == 0 ? "Off"
                                                                : "Err",
                                                resends_.rule().then));
        }
        if (due.send) {
            again.push_back(check);
            // Press pushes a frame's checks one after another, so skipping a frame equal to the
            // last one kept means each frame is resent once.
            if (frames.empty() || !(frames.back() == check.frame)) {
                frames.push_back(check.frame);
            }
        }
    }
    // Only the resent checks stay. If nothing is resent, checks_ is empty and the phase is Idle,
    // so the press is over.
    checks_ = again;
    if (!frames.empty()) {
        Start(frames);
    }
}

// Sends every queued frame now, with no pacing. Checks and phase are left as they are.
void FeaturesCore::Flush() {
    while (!pending_.empty()) {
        SendCommand(pending_.front());
        pending_.pop_front();
    }
}

bool FeaturesCore::ServiceUntil(const qx::toolkit::BoundedWait& exit) {
    // Returns busy() rather than checking(), so a check still in progress does not hold up the
    // exit.
    if (!Service() || !exit.RanOut(clock_.MonotonicMs())) {
        return busy();
    }
    // For example, 2 frames left give "the last 2 commands went out without their pause (exit)".
    c_.log(pending_.size() == 1
               ? std::string("Features: the last command went out without its pause (exit)")
               : Formatted("Features: the last %zu commands went out without their pause (exit)",
                           pending_.size()));
    Flush();
    return false;
}

}  // namespace qx::brisel
