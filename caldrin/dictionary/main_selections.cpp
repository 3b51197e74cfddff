/*
 * Defines each list formatter declared by QX_MAIN_DICTIONARY_SELECTIONS as a constructor. The
 * constructor hands ValueMakerSelection a field width and a table of value-to-text choices. A
 * factory then makes a new instance from the class name. Its map is built on the first call from
 * the same list macro. So a class added to the list is declared in the header and registered by
 * name, which leaves only its constructor to write here. Rows name their class, and
 * MakeRowFormatter keeps each instance the factory returns.
 */
#include "caldrin/dictionary/main_selections.h"

#include <functional>
#include <map>

using namespace qx::values;

namespace qx::caldrin {

// Choice tables, each in ascending value order.

ValueMakerTurnSignalStatus::ValueMakerTurnSignalStatus()
    : ValueMakerSelection(4, {{0, "Off"}, {1, "Left"}, {2, "Right"}, {3, "Hazard"}}) {}

// Width 8 with six choices, values 0 to 5; values with no entry are left to the selection base.
ValueMakerGensetType::ValueMakerGensetType()
    : ValueMakerSelection(8, {{0, "None"},
                              {1, "Crank/Run"},
                              {2, "Crank/Stop+Glow"},
                              {3, "Start/Stop+Prime"},
                              {4, "Run Signal"},
                              {5, "Crank/Stop"}}) {}

// Width 4 with five choices, 0 to 4.
ValueMakerAutoFillLastOp::ValueMakerAutoFillLastOp()
    : ValueMakerSelection(4, {{0, "Running"},
                              {1, "Fill Success"},
                              {2, "Fill TimeOut"},
                              {3, "Fill Aborted"},
                              {4, "Fill Error"}}) {}

// Seven choices, 0 to 6; the two test modes follow the operating ones.
ValueMakerWaterHeaterOpMode::ValueMakerWaterHeaterOpMode()
    : ValueMakerSelection(8, {{0, "Off"},
                              {1, "Combustion"},
                              {2, "Electric"},
                              {3, "Gas+Electric"},
                              {4, "Automatic"},
                              {5, "Combustion Test"},
                              {6, "Electric Test"}}) {}

// Only three choices, 0 to 2, although the width is 8.
ValueMakerGasSensorType::ValueMakerGasSensorType()
    : ValueMakerSelection(8, {{0, "Monoxide"}, {1, "LP Gas"}, {2, "Smoke"}}) {}

// Values need not be consecutive: only 0, 1 and 5 have text, and 2 to 4 have none.
ValueMakerWaterHeaterEnginePreheat::ValueMakerWaterHeaterEnginePreheat()
    : ValueMakerSelection(4, {{0, "Off"}, {1, "On"}, {5, "Forced On"}}) {}

// Skips 2 and 3; 4 is the last choice.
ValueMakerAASOpMode::ValueMakerAASOpMode()
    : ValueMakerSelection(4, {{0, "Normal"}, {1, "Fly Mode"}, {4, "Reset"}}) {}

// The largest table here, 33 choices laid out three to a line. It still ascends, from 0 to 99,
// with gaps between the groups (15 to 33, 35 to 40, and so on).
ValueMakerLevelingOpModeCmd::ValueMakerLevelingOpModeCmd()
    : ValueMakerSelection(8,
                          {{0, "Inactive"},       {1, "SuspRaiseStart"},  {2, "SuspDumpStart"},
                           {3, "StoreStart"},     {4, "Manual Air"},      {5, "AutoAirStart"},
                           {6, "DeployKickDown"}, {7, "Manual Hydrlc"},   {8, "AutoHydStart"},
                           {9, "KneelStart"},     {10, "AutoHitchHt"},    {11, "Abort"},
                           {12, "Careen Left"},   {13, "Careen Rt"},      {14, "Squat"},
                           {34, "JackCalibrate"}, {41, "ManAirFourPt"},   {42, "ManAirBiAxis"},
                           {43, "ManAirThreePt"}, {44, "ManAirMultiPt"},  {51, "AutoAirFourPt"},
                           {52, "AutoAirBiAxis"}, {53, "AutoAirThreePt"}, {54, "AutoAirMultiPt"},
                           {71, "ManualFourPt"},  {72, "ManualBiAxis"},   {73, "ManualThreePt"},
                           {74, "ManualMultiPt"}, {81, "AutoFourPt"},     {82, "AutoBiAxis"},
                           {83, "AutoThreePt"},   {84, "AutoMultiPt"},    {99, "Ack/Clear Err"}}) {}

// Width 4 with two choices, 0 and 1.
ValueMakerJackType::ValueMakerJackType()
    : ValueMakerSelection(4, {{0, "Conventional"}, {1, "Kick-Down"}}) {}

// Width 6, which no other table here uses, with four choices 0 to 3.
ValueMakerHeatSource::ValueMakerHeatSource()
    : ValueMakerSelection(
          6, {{0, "Combustion"}, {1, "Primary AC"}, {2, "Secondary AC"}, {3, "Engine Heat"}}) {}

// Eleven choices, 0 to 10, the longest run without a gap.
ValueMakerGenStatus::ValueMakerGenStatus()
    : ValueMakerSelection(8, {{0, "Stopped"},
                              {1, "Preheat"},
                              {2, "Cranking"},
                              {3, "Running"},
                              {4, "Priming"},
                              {5, "Fault"},
                              {6, "Eng Run Only"},
                              {7, "Test Mode"},
                              {8, "Volt Adj Mode"},
                              {9, "Fault Bypass"},
                              {10, "Config Mode"}}) {}

// The command counterpart of ValueMakerGenStatus, with its own four texts, 0 to 3.
ValueMakerGenCommand::ValueMakerGenCommand()
    : ValueMakerSelection(
          8, {{0, "Stop"}, {1, "Start"}, {2, "Manual Prime"}, {3, "Manual Preheat"}}) {}

// Seven choices, 0 to 6.
ValueMakerInverterStatus::ValueMakerInverterStatus()
    : ValueMakerSelection(8, {{0, "Disabled"},
                              {1, "Inverting"},
                              {2, "AC Passthru"},
                              {3, "APS Only"},
                              {4, "Load Sense"},
                              {5, "Waiting"},
                              {6, "Gen Support"}}) {}

// Four choices, 0 to 3.
ValueMakerChargerMode::ValueMakerChargerMode()
    : ValueMakerSelection(
          8, {{0, "Stand-alone"}, {1, "Primary"}, {2, "Secondary"}, {3, "Linked to Src"}}) {}

// Three choices, 0 to 2.
ValueMakerChargerStatusCommand::ValueMakerChargerStatusCommand()
    : ValueMakerSelection(8, {{0, "Disable"}, {1, "Enable"}, {2, "Equalize"}}) {}

// Width 4; ValueMakerAutoDumpCommand has the same three texts at width 8.
ValueMakerDumpMode::ValueMakerDumpMode()
    : ValueMakerSelection(4, {{0, "Manual"}, {1, "Automatic"}, {2, "Auto w/Additive"}}) {}

// Six choices, 0 to 5.
ValueMakerDumpCommand::ValueMakerDumpCommand()
    : ValueMakerSelection(8, {{0, "Close Valve"},
                              {1, "Open Valve"},
                              {2, "Stop Flush"},
                              {3, "Start Flush"},
                              {4, "Dispense Additive"},
                              {5, "Start Dump Cycle"}}) {}

// Same texts and values as ValueMakerDumpMode, but with width 8 instead of 4.
ValueMakerAutoDumpCommand::ValueMakerAutoDumpCommand()
    : ValueMakerSelection(8, {{0, "Manual"}, {1, "Automatic"}, {2, "Auto w/Additive"}}) {}

// Five choices, 0 to 4.
ValueMakerAltimeterCommand::ValueMakerAltimeterCommand()
    : ValueMakerSelection(8, {{0, "Set to Sea Lvl"},
                              {1, "Set Comp Prsr"},
                              {2, "Set Basis Prsr"},
                              {3, "Inc Basis Prsr"},
                              {4, "Dec Basis Prsr"}}) {}

// Four choices, 0 to 3.
ValueMakerCompassCommand::ValueMakerCompassCommand()
    : ValueMakerSelection(
          8, {{0, "Start Calibration"}, {1, "Set Offset"}, {2, "Inc Offset"}, {3, "Dec Offset"}}) {}

// Width 3, the narrowest here, with five choices 0 to 4.
ValueMakerTirePressureStatus::ValueMakerTirePressureStatus()
    : ValueMakerSelection(
          3, {{0, "Ok"}, {1, "Ext. Low"}, {2, "Low"}, {3, "High"}, {4, "Ext. High"}}) {}

// Also width 3, with three choices 0 to 2.
ValueMakerTireTemperatureStatus::ValueMakerTireTemperatureStatus()
    : ValueMakerSelection(3, {{0, "Ok"}, {1, "Ext. High"}, {2, "High"}}) {}

// Three choices, 0 to 2.
ValueMakerLockExtraAction::ValueMakerLockExtraAction()
    : ValueMakerSelection(8, {{0, "No Action"}, {1, "Open/Ext Door"}, {2, "Close/Ret Door"}}) {}

// Three choices, 0 to 2.
ValueMakerDCGeneratorOutputCommand::ValueMakerDCGeneratorOutputCommand()
    : ValueMakerSelection(8, {{0, "Disable DC Gen"}, {1, "Enable DC Gen"}, {2, "Start Equalize"}}) {
}

// Four choices, 0 to 3.
ValueMakerSolarCommand::ValueMakerSolarCommand()
    : ValueMakerSelection(
          8, {{0, "Disable"}, {1, "Enable"}, {2, "Start Equalize"}, {3, "Top-Up Battery"}}) {}

// Width 4 with five steps, from Closed (0) to Open (4).
ValueMakerDomePosition::ValueMakerDomePosition()
    : ValueMakerSelection(
          4, {{0, "Closed"}, {1, "1/4 Open"}, {2, "1/2 Open"}, {3, "3/4 Open"}, {4, "Open"}}) {}

// The status side of ValueMakerTVLiftMotionCommand: both use values 0 to 2 with different texts.
ValueMakerTVLiftMotion::ValueMakerTVLiftMotion()
    : ValueMakerSelection(8, {{0, "No Motion"}, {1, "Deploying"}, {2, "Storing"}}) {}

ValueMakerTVLiftMotionCommand::ValueMakerTVLiftMotionCommand()
    : ValueMakerSelection(8, {{0, "Stop"}, {1, "Deploy"}, {2, "Store"}}) {}

// Each call returns a new instance, so rows that name the same class never share one formatter.
std::unique_ptr<ValueMakerSelection> MakeMainDictionarySelection(std::string_view class_name) {
    using Factory = std::unique_ptr<ValueMakerSelection> (*)();
    // A function-local static, built once on the first call; initialisation of such statics is
    // thread-safe in C++11. Its keys are views of string literals such as "ValueMakerJackType", so
    // they stay valid for the whole process.
    static const std::map<std::string_view, Factory> factories = {
#define QX_FACTORY(Name) \
    {#Name, []() -> std::unique_ptr<ValueMakerSelection> { return std::make_unique<Name>(); }},
        QX_MAIN_DICTIONARY_SELECTIONS(QX_FACTORY)
#undef QX_FACTORY
    };
    // The map compares by content, so a class_name viewing any buffer works.
    const auto found = factories.find(class_name);
    // An unknown name gives nullptr, and MakeRowFormatter turns that into no formatter for the
    // row.
    return found != factories.end() ? found->second() : nullptr;
}

}  // namespace qx::caldrin
