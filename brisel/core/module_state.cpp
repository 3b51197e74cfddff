/*
 * Holds the table that ties each 2-bit feature switch to its status frame code, its place in that
 * frame, its FeatureFlags member and its label, and maps a status code to its set command's code.
 * FlagPlaces returns a span over a function-local static array. The array is built once, on the
 * first call, and the span stays valid for the whole run. A switch is read through the entry's
 * member pointer, and the same place is used in the frame whose code SetCodeOf gives for the
 * entry's code.
 */
#include "brisel/core/module_state.h"

namespace qx::brisel {

// Entries are grouped by status code: 0xF0 first, then 0xC1, then 0x76, each group in frame order.
// The same bit place recurs under each code, so an entry is identified only by its code together
// with its place. The 0x76 group has five switches, fewer than the other two groups.
std::span<const FlagPlace> FlagPlaces() {
    using F = FeatureFlags;
    // Each switch's bits, status code, field and label.
    static const FlagPlace places[] = {
        {Bits(1, 0, 2), 0xF0, &F::TransferSwitch, "Transfer Switch"},
        {Bits(1, 2, 2), 0xF0, &F::Onan, "Onan"},
        {Bits(1, 4, 2), 0xF0, &F::Autofill, "Autofill"},
        {Bits(1, 6, 2), 0xF0, &F::WaterPump, "Water Pump"},
        {Bits(2, 0, 2), 0xF0, &F::AnalogSensors, "Analog Sensors"},
        {Bits(2, 2, 2), 0xF0, &F::BlockHeater, "Block Heater"},
        {Bits(2, 4, 2), 0xF0, &F::LpgTank, "LPG Tank"},
        {Bits(2, 6, 2), 0xF0, &F::FloorHeat, "Floor Heat"},
        {Bits(3, 0, 2), 0xF0, &F::GenStart, "GenStart"},
        {Bits(3, 2, 2), 0xF0, &F::ChassisStatus, "Chassis Status"},
        {Bits(3, 4, 2), 0xF0, &F::Thermometer, "Thermometer"},
        {Bits(3, 6, 2), 0xF0, &F::DcMonitor, "DC Monitor"},
        {Bits(4, 0, 2), 0xF0, &F::J1939Bridge, "J1939 Bridge"},
        {Bits(4, 2, 2), 0xF0, &F::TqbTanks, "TQB Tanks"},
        {Bits(4, 4, 2), 0xF0, &F::NonRvcGen, "Non-RVC Gen"},
        {Bits(4, 6, 2), 0xF0, &F::Xanbus, "Xanbus"},
        {Bits(5, 0, 2), 0xF0, &F::AwningControl, "Awning Control"},
        {Bits(5, 2, 2), 0xF0, &F::HeatControl, "Heat Control"},
        {Bits(5, 4, 2), 0xF0, &F::SerialMonitor, "Serial Monitor"},
        {Bits(5, 6, 2), 0xF0, &F::RwkProtocol, "RWK Protocol"},
        {Bits(6, 2, 2), 0xF0, &F::ClimateControl, "Climate Control"},
        {Bits(6, 4, 2), 0xF0, &F::SlideRoom, "Slide Room"},
        {Bits(6, 6, 2), 0xF0, &F::WaterHeater, "Water Heater"},
        {Bits(1, 0, 2), 0xC1, &F::Outback, "Outback"},
        {Bits(1, 2, 2), 0xC1, &F::ChargeBridge, "Charge Bridge"},
        {Bits(1, 4, 2), 0xC1, &F::IgnoreExternalActivity, "Ignore External Activity"},
        {Bits(1, 6, 2), 0xC1, &F::SecondWaterPump, "2nd Water Pump"},
        {Bits(2, 0, 2), 0xC1, &F::OutbackOnGenPort, "Outback on Gen Port"},
        {Bits(2, 2, 2), 0xC1, &F::WaterPressure, "Water Pressure"},
        {Bits(2, 4, 2), 0xC1, &F::Rvia2010Compliance, "RVIA 2010 Compliance"},
        {Bits(2, 6, 2), 0xC1, &F::HookupDetection, "Hookup Detection"},
        {Bits(3, 0, 2), 0xC1, &F::InputPin6SafetyLock, "Input Pin 6 Function"},
        {Bits(3, 2, 2), 0xC1, &F::InputPin12SafetyLock, "Input Pin 12 Function"},
        {Bits(3, 4, 2), 0xC1, &F::ChargeBridgeAgs, "Charge Bridge AGS"},
        {Bits(3, 6, 2), 0xC1, &F::DcDisconnect, "DC Disconnect"},
        {Bits(4, 0, 2), 0xC1, &F::WithJ1939, "w/J1939 "},
        {Bits(4, 2, 2), 0xC1, &F::LoadShedMonitor, "Load Shed Monitor"},
        {Bits(4, 4, 2), 0xC1, &F::Model34520, "Model 34520"},
        {Bits(4, 6, 2), 0xC1, &F::EliteBattery, "Elite Battery"},
        {Bits(5, 0, 2), 0xC1, &F::LiMgmt, "Li Mgmt"},
        {Bits(5, 2, 2), 0xC1, &F::FeedbackInput11, "Feedback (Input 11)"},
        {Bits(5, 4, 2), 0xC1, &F::DoorLockOutput, "Door Lock Output"},
        {Bits(5, 6, 2), 0xC1, &F::Volta, "Volta"},
        {Bits(1, 0, 2), 0x76, &F::LithionicsBattery, "Lithionics Battery"},
        {Bits(1, 2, 2), 0x76, &F::RecBattery, "Rec Battery"},
        {Bits(1, 4, 2), 0x76, &F::TimeZoneHandling, "Time Zone Handling"},
        {Bits(1, 6, 2), 0x76, &F::ValenceBms, "Valence BMS"},
        {Bits(2, 0, 2), 0x76, &F::CoolControl, "Cool Control"},
    };
    return places;
}

// Any code other than 0xF0 and 0xC1 gives 0x78. That covers 0x76, and it would also cover a code
// outside the three the table uses.
std::uint8_t SetCodeOf(std::uint8_t statusCode) {
    switch (statusCode) {
        case 0xF0:
            return 0xF5;
        case 0xC1:
            return 0xC3;
        default:
            return 0x78;
    }
}

}  // namespace qx::brisel
