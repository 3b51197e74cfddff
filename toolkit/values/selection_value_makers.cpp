/*
 * Defines value makers that show a stored number as one of a fixed set of named choices and write
 * those choices into the definition dump. Each keeps its choices in a map keyed by value.
 * ListChoices copies the ones that fit the field's bits into the field's list, which the base
 * ValueMaker formats and parses from. Format falls back to the map for numbers the list cannot
 * handle. The word variant keeps 16-bit keys in a separate map, and the table classes are
 * constructors that feed fixed choices to these bases.
 */
#include "toolkit/values/selection_value_makers.h"

#include "toolkit/values/value_text.h"

namespace qx::values {

namespace {

// Writes a type line, the number of choices, then one "Sel|value=text" line per map entry in
// ascending value order. The count is the map's size, so it includes choices too wide for the
// field's list. std::to_string gets the key promoted to an integer, so a uint8_t key 7 prints as
// "7", not as a character. ValueMakerFlexFlag("Off", "On", 1) writes VMCount|2, Sel|0=Off,
// Sel|1=On.
template <typename Map>
void WriteChoiceLines(DefinitionStream& out, const Map& choices) {
    out.Line("VMType", "VMSelection");
    out.Line("VMCount", std::to_string(choices.size()));
    for (const auto& [value, text] : choices) {
        out.Line("Sel", std::to_string(value) + "=" + text);
    }
}

// Builds the field that the base maker lists choices in: as wide as the selection's bits, with
// kNoReserved codes and listTextsAsTyped set.
rvc::Field ListField(int bit_count) {
    rvc::Field field;
    field.width = bit_count;
    field.codes = rvc::FieldCodes::kNoReserved;
    field.listTextsAsTyped = true;
    return field;
}

}  // namespace

// ValueMakerSelection

ValueMakerSelection::ValueMakerSelection(int bit_count, Choices choices)
    : ValueMaker(ListField(bit_count), static_cast<std::size_t>((bit_count + 7) / 8)),
      bit_count_(static_cast<std::uint8_t>(bit_count)),
      mask_(bit_count >= 32 ? 0xFFFFFFFFu : (1u << bit_count) - 1) {
    // Copying into the map sorts the choices by value, and a value given twice keeps the later
    // text because each assignment replaces the earlier one. The byte count rounds bits up:
    // (3+7)/8 gives 1 byte and (16+7)/8 gives 2. mask_ is 0x7 for 3 bits; at 32 bits or more it is
    // set to all ones directly, because shifting 1u by 32 is undefined.
    for (const auto& [value, text] : choices) {
        choices_[value] = text;
    }
    // The list is built only once the map is complete, so it follows the map's order and contents.
    ListChoices(choices_);
}

// Adding a value or replacing its text, then rebuilding the whole list from the map, keeps list
// and map in step, and the list never gains a duplicate value.
void ValueMakerSelection::SetChoice(std::uint8_t value, std::string text) {
    choices_[value] = std::move(text);
    ListChoices(choices_);
}

// Serves both the byte map and the word map. The list is cleared first because every call rebuilds
// it from scratch.
template <typename Map>
void ValueMakerSelection::ListChoices(const Map& choices) {
    field_->list.clear();
    for (const auto& [value, text] : choices) {
        // A choice on a value wider than the field is shown, never taken.
        if (value <= field_->AllOnes()) {
            field_->list.emplace_back(value, text);
        }
    }
}

std::string ValueMakerSelection::Format(std::span<const std::uint8_t> value) const {
    // raw is the whole stored value across bytes_ bytes, which is then compared with the field's
    // width.
    const std::uint32_t raw = ReadLittleEndian(value, bytes_);
    // The base formatter is used only when the number fits the field and the list has something to
    // choose from.
    if (raw <= field_->AllOnes() && !field_->list.empty()) {
        return ValueMaker::Format(value);
    }
    // A byte that holds more than the field's bits, or a list with no
    // choice the field can carry: the choices as they stand.
    const auto choice =
        raw <= 0xFF ? choices_.find(static_cast<std::uint8_t>(raw)) : choices_.end();
    // The map's keys are bytes, so a raw value above 0xFF is never looked up and reads as
    // "Invalid".
    const std::string text = choice != choices_.end() ? choice->second : "Invalid";
    // Worked trace for the 3-bit RevisionType, whose field's AllOnes() is 7. A byte of 9 exceeds
    // it, finds no choice, and returns plain "Invalid" with no CodeOr. A byte of 2 fits a
    // non-empty list and took the base path above. CodeOr is reached only when raw fits but the
    // list is empty.
    return raw > field_->AllOnes() ? text : CodeOr(text, raw, field_->width);
}

// Refuses every text while field() reports no list, so a selection with no choice its bits can
// carry cannot be set; otherwise the base parser decides.
bool ValueMakerSelection::Parse(std::string text, std::span<std::uint8_t> value) const {
    return field() != nullptr && ValueMaker::Parse(std::move(text), value);
}

// Callers of field() see null while the list is empty, which is how Parse learns there is nothing
// to offer.
const rvc::Field* ValueMakerSelection::field() const {
    return field_->list.empty() ? nullptr : &*field_;
}

// Skips the assignment when the caller passes this maker's own map. It always reports success,
// since the byte map holds every choice.
bool ValueMakerSelection::CopyChoices(ChoiceMap& choices) const {
    if (&choices != &choices_) {
        choices = choices_;
    }
    return true;
}

// Dumps the whole byte map, including choices too wide for the field.
void ValueMakerSelection::WriteDefinition(DefinitionStream& out) const {
    WriteChoiceLines(out, choices_);
}

// ValueMakerFlexFlag

ValueMakerFlexFlag::ValueMakerFlexFlag(std::string text_for_0, std::string text_for_1,
                                       int bit_count)
    : ValueMakerSelection(bit_count) {
    // The base starts with no choices, so each SetChoice adds one and rebuilds the list; afterward
    // the list holds 0 and 1 as far as bit_count leaves room for them.
    SetChoice(0, std::move(text_for_0));
    SetChoice(1, std::move(text_for_1));
}

// ValueMakerWordSelection

ValueMakerWordSelection::ValueMakerWordSelection(WordChoices choices) : ValueMakerSelection(16) {
    // The byte map stays empty: these values live only in word_choices_, and the list is rebuilt
    // from that map, so base formatting and parsing see the 16-bit values. If the word list is
    // ever empty, Format's fallback looks in the empty byte map and gives "Invalid".
    for (const auto& [value, text] : choices) {
        word_choices_[value] = text;
    }
    ListChoices(word_choices_);
}

// Reports that a byte map cannot hold these choices and leaves the caller's map untouched.
bool ValueMakerWordSelection::CopyChoices(ChoiceMap&) const {
    return false;
}

// Dumps the word map, so the values print as full decimal numbers.
void ValueMakerWordSelection::WriteDefinition(DefinitionStream& out) const {
    WriteChoiceLines(out, word_choices_);
}

// A fixed table of 16-bit values and names, passed whole to the word selection, so CopyChoices
// reports false for it.
ValueMakerAddressClaim::ValueMakerAddressClaim()
    : ValueMakerWordSelection({
          {0xDB07, "GRX318"},       {0xD607, "GRX321"},       {0xD507, "GRX322"},
          {0xD508, "GRX391"},       {0xDB08, "GRX398"},       {0x1F50, "GRX512"},
          {0xBAB4, "GRX515"},       {0xAD00, "BN436"},        {0xAD01, "BN441"},
          {0xAE00, "Vexa"},         {0x28FF, "KV2200"},       {0x5845, "BN561"},
          {0x4442, "Tundrack"},     {0xA401, "PX300 Unit 1"}, {0xA402, "PX300 Unit 2"},
          {0xA403, "PX300 Unit 3"}, {0xA404, "PX300 Unit 4"}, {0xA801, "PX500 Unit 1"},
          {0xA802, "PX500 Unit 2"}, {0xA803, "PX500 Unit 3"}, {0xA804, "PX500 Unit 4"},
          {0xAE50, "PX530"},        {0x4500, "KV3871"},       {0x21F0, "KV316"},
      }) {}

// ValueMakerAGSCritType

std::string ValueMakerAGSCritType::Format(std::span<const std::uint8_t> value) const {
    // Reads only the first byte, so the value is treated as 8 bits whatever follows.
    const std::uint8_t v = ByteAt(value, 0);
    const auto choice = choices().find(v);
    std::string text;
    if (choice != choices().end()) {
        text = choice->second;
    } else {
        // A value with no table entry gets a generated name, split at 128: 200 gives "Prop Type
        // 200" and 9 gives "Unknwn Type 9".
        text = FormatC(v >= 128 ? "Prop Type %d" : "Unknwn Type %d", v);
    }
    // CodeOr gets the byte and an 8-bit width with the chosen text, both for table entries and for
    // generated names.
    return CodeOr(std::move(text), v, 8);
}

// Always refuses, so this selection can be shown but never set from text.
bool ValueMakerAGSCritType::Parse(std::string, std::span<std::uint8_t>) const {
    return false;
}

// Choice tables. Texts are Windows-1252 bytes: "\xF8" is the letter o with stroke.

ValueMakerMonth::ValueMakerMonth()
    : ValueMakerSelection(8, {{1, "January"},
                              {2, "February"},
                              {3, "March"},
                              {4, "April"},
                              {5, "May"},
                              {6, "June"},
                              {7, "July"},
                              {8, "August"},
                              {9, "September"},
                              {10, "October"},
                              {11, "November"},
                              {12, "December"}}) {}

// Three bits reach 7, so all three choices are listed and bytes 3 to 7 fit the field with no
// choice.
ValueMakerRevisionType::ValueMakerRevisionType()
    : ValueMakerSelection(3, {{0, "Hardware"}, {1, "Firmware"}, {2, "Configuration"}}) {}

// Numbering starts at 1, so 0 and 8 to 255 fit the 8-bit field with no matching choice.
ValueMakerDayOfWeek::ValueMakerDayOfWeek()
    : ValueMakerSelection(8, {{1, "Sunday"},
                              {2, "Monday"},
                              {3, "Tuesday"},
                              {4, "Wednesday"},
                              {5, "Thursday"},
                              {6, "Friday"},
                              {7, "Saturday"}}) {}

// Seven table entries; every other byte gets a generated name from Format above instead of going
// through the base formatter.
ValueMakerAGSCritType::ValueMakerAGSCritType()
    : ValueMakerSelection(8, {{0, "DC Voltage"},
                              {1, "DC SoC"},
                              {2, "DC Current"},
                              {3, "Ambient Temp"},
                              {4, "ATS AC Voltage"},
                              {5, "Quiet Time"},
                              {6, "Timed Start"}}) {}

// Three bits in one stored byte; only 0 to 2 have names.
ValueMakerWirelessBatteryStatus::ValueMakerWirelessBatteryStatus()
    : ValueMakerSelection(3, {{0, "Ok"}, {1, "Low"}, {2, "Extremely Low"}}) {}

ValueMakerExtendRetract::ValueMakerExtendRetract()
    : ValueMakerSelection(8, {{0, "Stop"}, {1, "Extend"}, {2, "Retract"}}) {}

// Four bits reach 15, so all seven modes, up to 6, are listed.
ValueMakerThermOpMode::ValueMakerThermOpMode()
    : ValueMakerSelection(4, {{0, "Off"},
                              {1, "Cool"},
                              {2, "Heat"},
                              {3, "Heat/Cool"},
                              {4, "Fan Only"},
                              {5, "Aux Heat"},
                              {6, "Wndw Def/Defog"}}) {}

// Four bits, four choices; the third text uses the byte described in the note above.
ValueMakerACPhase::ValueMakerACPhase()
    : ValueMakerSelection(
          4, {{0, "No Comp Leg"}, {1, "In Phase"}, {2, "180\xF8 Phase"}, {3, "Variable"}}) {}

// Thirteen roles numbered 0 to 12 in an 8-bit field.
ValueMakerStackMode::ValueMakerStackMode()
    : ValueMakerSelection(8, {{0, "Standalone"},
                              {1, "Master"},
                              {2, "Slave"},
                              {3, "L2 Master"},
                              {4, "L1 Master"},
                              {5, "L2 Slave"},
                              {6, "L1 Slave"},
                              {7, "Phs1 Master"},
                              {8, "Phs2 Master"},
                              {9, "Phs3 Master"},
                              {10, "Phs1 Slave"},
                              {11, "Phs2 Slave"},
                              {12, "Phs3 Slave"}}) {}

// Same numbering as ValueMakerDCChargeState below; only the texts for 0 and 7 differ.
ValueMakerChargerState::ValueMakerChargerState()
    : ValueMakerSelection(8, {{0, "Undefined"},
                              {1, "Do Not Charge"},
                              {2, "Bulk"},
                              {3, "Absorption"},
                              {4, "Overcharge"},
                              {5, "Equalize"},
                              {6, "Float"},
                              {7, "Const V/Const A"}}) {}

ValueMakerDCChargeState::ValueMakerDCChargeState()
    : ValueMakerSelection(8, {{0, "Default"},
                              {1, "Do Not Charge"},
                              {2, "Bulk"},
                              {3, "Absorption"},
                              {4, "Overcharge"},
                              {5, "Equalize"},
                              {6, "Float"},
                              {7, "Const V/A"}}) {}

// The numbering jumps from 3 to 12; 12 and 13 still fit four bits, so all six choices are listed.
ValueMakerBatteryType::ValueMakerBatteryType()
    : ValueMakerSelection(4, {{0, "Flooded"},
                              {1, "Gel"},
                              {2, "AGM"},
                              {3, "Li-Fe-Phos"},
                              {12, "Vendor [12]"},
                              {13, "Vendor [13]"}}) {}

ValueMakerForceCharge::ValueMakerForceCharge()
    : ValueMakerSelection(4, {{0, "Not Forced"}, {1, "Force to Bulk"}, {2, "Force to Float"}}) {}

ValueMakerACOpMode::ValueMakerACOpMode() : ValueMakerSelection(8, {{0, "Auto"}, {1, "Manual"}}) {}

ValueMakerACVoltageFault::ValueMakerACVoltageFault()
    : ValueMakerSelection(8, {{0, "Ok"},
                              {1, "Extreme Lo V"},
                              {2, "Low Voltage"},
                              {3, "High Voltage"},
                              {4, "Extreme Hi V"},
                              {5, "Open Line 1"},
                              {6, "Open Line 2"}}) {}

ValueMakerQualificationStatus::ValueMakerQualificationStatus()
    : ValueMakerSelection(8, {{0, "No AC Present"},
                              {1, "AC Bad"},
                              {2, "Waiting"},
                              {3, "Qualifying"},
                              {4, "AC Good"}}) {}

ValueMakerOpeningClosing::ValueMakerOpeningClosing()
    : ValueMakerSelection(8, {{0, "No Motion"}, {1, "Opening"}, {2, "Closing"}}) {}

// Sparse command codes up to 133, all within 8 bits; the dump's VMCount is 8.
ValueMakerMotorCommand::ValueMakerMotorCommand()
    : ValueMakerSelection(8, {{4, "Stop"},
                              {16, "Tilt"},
                              {33, "Lock"},
                              {34, "Unlock"},
                              {65, "Reverse"},
                              {69, "Toggle Reverse"},
                              {129, "Forward"},
                              {133, "Toggle Forward"}}) {}

// Shares 0 to 6 and 33 to 50 with ValueMakerDimmerCommand below, which adds the codes 17 to 21.
ValueMakerLoadCommand::ValueMakerLoadCommand()
    : ValueMakerSelection(8, {{0, "Set Level"},
                              {1, "Set On"},
                              {2, "Delayed On"},
                              {3, "Set Off"},
                              {4, "Stop"},
                              {5, "Toggle"},
                              {6, "Store + Off"},
                              {33, "Lock"},
                              {34, "Unlock"},
                              {49, "Start Flash"},
                              {50, "Flash Momentary"}}) {}

ValueMakerDimmerCommand::ValueMakerDimmerCommand()
    : ValueMakerSelection(8, {{0, "Set Level"},
                              {1, "Set On"},
                              {2, "Delayed On"},
                              {3, "Set Off"},
                              {4, "Stop"},
                              {5, "Toggle"},
                              {6, "Store + Off"},
                              {17, "Ramp Level"},
                              {18, "Ramp Toggle"},
                              {19, "Ramp Up"},
                              {20, "Ramp Down"},
                              {21, "Ramp UpDown"},
                              {33, "Lock"},
                              {34, "Unlock"},
                              {49, "Start Flash"},
                              {50, "Flash Momentary"}}) {}

ValueMakerGenIndCommand::ValueMakerGenIndCommand()
    : ValueMakerSelection(8, {{0, "Set Brightness"},
                              {1, "Off-Off"},
                              {2, "On-Off"},
                              {3, "Off-On"},
                              {4, "On-On"},
                              {17, "Ramp to Level"},
                              {51, "Flash"}}) {}

// 249 and 250 sit near the top of the byte and still fit the 8-bit field.
ValueMakerChargeAlgorithm::ValueMakerChargeAlgorithm()
    : ValueMakerSelection(8, {{0, "Const Voltage"},
                              {1, "Const Current"},
                              {2, "3-Stage"},
                              {3, "2-Stage"},
                              {4, "Trickle"},
                              {249, "Custom #2"},
                              {250, "Custom #1"}}) {}

// Values 3 and 4 are skipped, and 5 is listed.
ValueMakerPreHeatStatus::ValueMakerPreHeatStatus()
    : ValueMakerSelection(4, {{0, "Off"}, {1, "On"}, {2, "Forced On"}, {5, "Test"}}) {}

// Fourteen commands, numbered 0 to 13, in one byte.
ValueMakerWaterHeaterCommand::ValueMakerWaterHeaterCommand()
    : ValueMakerSelection(8, {{0, "ElecLo On"},
                              {1, "ElecLo Off"},
                              {2, "ElecLo Togl"},
                              {3, "ElecHi On"},
                              {4, "ElecHi Off"},
                              {5, "ElecHi Togl"},
                              {6, "Burner On"},
                              {7, "Burner Off"},
                              {8, "Burner Togl"},
                              {9, "Elec Incr"},
                              {10, "Elec Decr"},
                              {11, "ElLoTestTogl"},
                              {12, "ElHiTestTogl"},
                              {13, "BrnrTestTogl"}}) {}

ValueMakerEntryStepMode::ValueMakerEntryStepMode()
    : ValueMakerSelection(8, {{0, "User Switch"}, {1, "Door Switch"}, {2, "Keep Extended"}}) {}

// Four bits with three named values.
ValueMakerCANProtocol::ValueMakerCANProtocol()
    : ValueMakerSelection(4, {{0, "RV-C"}, {1, "SAE J1939"}, {2, "NMEA 2000"}}) {}

ValueMakerCANBitRate::ValueMakerCANBitRate()
    : ValueMakerSelection(4, {{0, "125 kbps"}, {1, "250 kbps"}, {2, "500 kbps"}, {3, "1 Mbps"}}) {}

ValueMakerCANTermination::ValueMakerCANTermination()
    : ValueMakerSelection(4, {{0, "No Termination"},
                              {1, "UnderTerminated"},
                              {2, "Good"},
                              {3, "OverTerminated"},
                              {4, "Bus Short"},
                              {5, "Unknown Fault"}}) {}

ValueMakerReferFuelSource::ValueMakerReferFuelSource()
    : ValueMakerSelection(4, {{0, "LP Gas"}, {1, "DC"}, {2, "AC"}}) {}

ValueMakerReferOpMode::ValueMakerReferOpMode()
    : ValueMakerSelection(4, {{0, "Off"}, {1, "On"}, {2, "Night Mode"}}) {}

ValueMakerDCSourceFunction::ValueMakerDCSourceFunction()
    : ValueMakerSelection(
          4, {{0, "None/Invalid"}, {1, "Source"}, {2, "Load"}, {3, "Bridge"}, {4, "Main Cutoff"}}) {
}

// Nine values, 0 to 8, fit the four bits.
ValueMakerDriverShutdown::ValueMakerDriverShutdown()
    : ValueMakerSelection(4, {{0, "Not Shut Down"},
                              {1, "Over Current"},
                              {2, "Short Circuit"},
                              {3, "Over Voltage"},
                              {4, "Under Voltage"},
                              {5, "Under Current"},
                              {6, "Over Temp"},
                              {7, "HW Disabled"},
                              {8, "Driver Fault"}}) {}

ValueMakerDriverTempWarning::ValueMakerDriverTempWarning()
    : ValueMakerSelection(4, {{0, "Temp Ok"}, {1, "Temp Warning"}, {2, "Temp Shutdown"}}) {}

ValueMakerDriverType::ValueMakerDriverType()
    : ValueMakerSelection(4, {{0, "High-Side"},
                              {1, "Low-Side"},
                              {2, "H-Bridge"},
                              {3, "Half-Bridge"},
                              {4, "Breaker"}}) {}

ValueMakerDriverCommand::ValueMakerDriverCommand()
    : ValueMakerSelection(8, {{1, "Reset Driver"},
                              {2, "Force Off"},
                              {3, "Force On"},
                              {4, "Enter Diag Mode"},
                              {5, "Exit Diag Mode"},
                              {6, "Reset Stats 3"},
                              {7, "Reset Stats 4"},
                              {8, "Reset Stats 5"},
                              {9, "Reset OverCurr"},
                              {10, "Reset OverTemp"},
                              {11, "Reset Voltage"}}) {}

ValueMakerNakCode::ValueMakerNakCode()
    : ValueMakerSelection(8, {{0, "ACK"},
                              {1, "NAK"},
                              {2, "NAK:Bad Source"},
                              {3, "NAK:Conditions"},
                              {4, "NAK:Bad Format"},
                              {5, "NAK:OutOfRange"},
                              {6, "NAK:Security"},
                              {7, "NAK:MoreTime"},
                              {8, "NAK:UserOvride"}}) {}

// Six bits reach 63, so 60 and 61 are listed; the value still takes one byte, since (6+7)/8 is 1.
ValueMakerWirelessConnectionType::ValueMakerWirelessConnectionType()
    : ValueMakerSelection(6, {{0, "Off"},
                              {1, "Bluetooth LE"},
                              {2, "Wifi"},
                              {3, "Thread"},
                              {4, "Bluetooth"},
                              {5, "Ethernet"},
                              {6, "MODnet"},
                              {60, "Unspec.Wireless"},
                              {61, "Unspec.Wired"}}) {}

ValueMakerWirelessPairingInitiatorStatus::ValueMakerWirelessPairingInitiatorStatus()
    : ValueMakerSelection(8, {{0, "Not Found"},
                              {1, "Found-NoPair"},
                              {2, "Pairing Rqstd"},
                              {3, "In Progress"},
                              {4, "Paired"}}) {}

ValueMakerWirelessPairingInitiatorCommand::ValueMakerWirelessPairingInitiatorCommand()
    : ValueMakerSelection(8, {{0, "Cancel"}, {1, "Begin Request"}, {2, "Reset"}}) {}

ValueMakerWirelessPairingResponderStatus::ValueMakerWirelessPairingResponderStatus()
    : ValueMakerSelection(
          8, {{0, "No Requests"}, {1, "Rqst Rcvd"}, {2, "In Progress"}, {3, "Paired"}}) {}

ValueMakerWirelessResponderLastCmd::ValueMakerWirelessResponderLastCmd()
    : ValueMakerSelection(8, {{0, "Reset Pairing"},
                              {1, "Accept Pairing"},
                              {2, "Reject Pairing"},
                              {3, "Make Hidden"},
                              {4, "Make Visible"}}) {}

ValueMakerWirelessPairingResponderCommand::ValueMakerWirelessPairingResponderCommand()
    : ValueMakerSelection(8, {{0, "Reject Request"}, {1, "Accept Request"}, {2, "Reset"}}) {}

ValueMakerLoadDirection::ValueMakerLoadDirection()
    : ValueMakerSelection(4, {{0, "Not Driven"}, {1, "Driving Hi"}, {2, "Driving Lo"}}) {}

ValueMakerDeratingCause::ValueMakerDeratingCause()
    : ValueMakerSelection(8, {{0, "Not Derating"},
                              {1, "Hi Internal Temp"},
                              {2, "Hi Battery Temp"},
                              {3, "Battery Voltage"},
                              {4, "AC In Voltage"},
                              {5, "AC In Current"}}) {}

ValueMakerACCompressorSts::ValueMakerACCompressorSts()
    : ValueMakerSelection(4, {{0, "Off"}, {1, "PreStart"}, {2, "Starting"}, {3, "Running"}}) {}

ValueMakerACComponentMode::ValueMakerACComponentMode()
    : ValueMakerSelection(4, {{0, "Frwd/Cool"}, {1, "Rvrs/Heat"}}) {}

ValueMakerACComponentState::ValueMakerACComponentState()
    : ValueMakerSelection(4, {{0, "Off"},
                              {1, "Start Delay"},
                              {2, "In Startup"},
                              {3, "Running"},
                              {4, "Stop Delay"},
                              {5, "In Shutdown"},
                              {6, "Halted"},
                              {7, "Faulted"}}) {}

// Five values in a 3-bit field whose top is 7.
ValueMakerExtremeUnderOver::ValueMakerExtremeUnderOver()
    : ValueMakerSelection(
          3, {{0, "Normal"}, {1, "Extreme Lo"}, {2, "Low"}, {3, "High"}, {4, "Extreme Hi"}}) {}

ValueMakerAwningInputFctn::ValueMakerAwningInputFctn()
    : ValueMakerSelection(4, {{0, "Disabled"},
                              {1, "Active Lo"},
                              {2, "Active Hi"},
                              {3, "Actv Hi-Lo"},
                              {4, "Actv Floating"},
                              {5, "Actv Flt-Lo"},
                              {6, "Actv Flt-Hi"}}) {}

// Gaps at 5 and 6; 8 still fits the four bits.
ValueMakerRGBWColorFadeMode::ValueMakerRGBWColorFadeMode()
    : ValueMakerSelection(4, {{0, "Solid Color"},
                              {1, "Red Fade"},
                              {2, "Green Fade"},
                              {3, "Blue Fade"},
                              {4, "4 Color Fade"},
                              {7, "7 Color Fade"},
                              {8, "Custom Color Fade"}}) {}

ValueMakerRGBWColorChasingPattern::ValueMakerRGBWColorChasingPattern()
    : ValueMakerSelection(8, {{0, "Dots"},
                              {1, "Stripes"},
                              {2, "Custom Stripes"},
                              {3, "Rainbow"},
                              {4, "Comet"},
                              {5, "Stacking"},
                              {6, "Rainbow Dots"},
                              {7, "Wave"},
                              {8, "Wiping"}}) {}

ValueMakerRGBWColorChasingDirection::ValueMakerRGBWColorChasingDirection()
    : ValueMakerSelection(8, {{0, "Not Moving"}, {1, "Away"}, {2, "Towards"}}) {}

ValueMakerRGBWFadeType::ValueMakerRGBWFadeType()
    : ValueMakerSelection(8, {{0, "Blend"}, {1, "Dim"}}) {}

// Longer texts than the other tables; they go into the list and the dump as given.
ValueMakerRGBWOutputControlType::ValueMakerRGBWOutputControlType()
    : ValueMakerSelection(8, {{0, "RGB Output Control"},
                              {1, "RGBW Output Control"},
                              {2, "ARGB Output Control"},
                              {3, "RGB Color temperature Tuning control"},
                              {4, "RGBW Color Temperature Tuning control uses RGB"},
                              {5, "Single output PWM control"},
                              {6, "Relay Control"}}) {}

}  // namespace qx::values
