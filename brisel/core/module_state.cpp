#include "brisel/core/module_state.h"

namespace qx::brisel {

namespace {

using F = FeatureFlags;

constexpr FlagPlace kPlaces[] = {
    {0xF0, 1, 0, &F::TransferSwitch, "Transfer Switch"},
    {0xF0, 1, 2, &F::Onan, "Onan"},
    {0xF0, 1, 4, &F::Autofill, "Autofill"},
    {0xF0, 1, 6, &F::WaterPump, "Water Pump"},
    {0xF0, 2, 0, &F::AnalogSensors, "Analog Sensors"},
    {0xF0, 2, 2, &F::BlockHeater, "Block Heater"},
    {0xF0, 2, 4, &F::LpgTank, "LPG Tank"},
    {0xF0, 2, 6, &F::FloorHeat, "Floor Heat"},
    {0xF0, 3, 0, &F::GenStart, "GenStart"},
    {0xF0, 3, 2, &F::ChassisStatus, "Chassis Status"},
    {0xF0, 3, 4, &F::Thermometer, "Thermometer"},
    {0xF0, 3, 6, &F::DcMonitor, "DC Monitor"},
    {0xF0, 4, 0, &F::J1939Bridge, "J1939 Bridge"},
    {0xF0, 4, 2, &F::TqbTanks, "TQB Tanks"},
    {0xF0, 4, 4, &F::NonRvcGen, "Non-RVC Gen"},
    {0xF0, 4, 6, &F::Xanbus, "Xanbus"},
    {0xF0, 5, 0, &F::AwningControl, "Awning Control"},
    {0xF0, 5, 2, &F::HeatControl, "Heat Control"},
    {0xF0, 5, 4, &F::SerialMonitor, "Serial Monitor"},
    {0xF0, 5, 6, &F::RwkProtocol, "RWK Protocol"},
    {0xF0, 6, 2, &F::ClimateControl, "Climate Control"},
    {0xF0, 6, 4, &F::SlideRoom, "Slide Room"},
    {0xF0, 6, 6, &F::WaterHeater, "Water Heater"},
    {0xC1, 1, 0, &F::Outback, "Outback"},
    {0xC1, 1, 2, &F::ChargeBridge, "Charge Bridge"},
    {0xC1, 1, 4, &F::IgnoreExternalActivity, "Ignore External Activity"},
    {0xC1, 1, 6, &F::SecondWaterPump, "2nd Water Pump"},
    {0xC1, 2, 0, &F::OutbackOnGenPort, "Outback on Gen Port"},
    {0xC1, 2, 2, &F::WaterPressure, "Water Pressure"},
    {0xC1, 2, 4, &F::Rvia2010Compliance, "RVIA 2010 Compliance"},
    {0xC1, 2, 6, &F::HookupDetection, "Hookup Detection"},
    {0xC1, 3, 0, &F::InputPin6SafetyLock, "Input Pin 6 Function"},
    {0xC1, 3, 2, &F::InputPin12SafetyLock, "Input Pin 12 Function"},
    {0xC1, 3, 4, &F::ChargeBridgeAgs, "Charge Bridge AGS"},
    {0xC1, 3, 6, &F::DcDisconnect, "DC Disconnect"},
    {0xC1, 4, 0, &F::WithJ1939, "w/J1939 "},
    {0xC1, 4, 2, &F::LoadShedMonitor, "Load Shed Monitor"},
    {0xC1, 4, 4, &F::Model34520, "Model 34520"},
    {0xC1, 4, 6, &F::EliteBattery, "Elite Battery"},
    {0xC1, 5, 0, &F::LiMgmt, "Li Mgmt"},
    {0xC1, 5, 2, &F::FeedbackInput11, "Feedback (Input 11)"},
    {0xC1, 5, 4, &F::DoorLockOutput, "Door Lock Output"},
    {0xC1, 5, 6, &F::Volta, "Volta"},
    {0x76, 1, 0, &F::LithionicsBattery, "Lithionics Battery"},
    {0x76, 1, 2, &F::RecBattery, "Rec Battery"},
    {0x76, 1, 4, &F::TimeZoneHandling, "Time Zone Handling"},
    {0x76, 1, 6, &F::ValenceBms, "Valence BMS"},
    {0x76, 2, 0, &F::CoolControl, "Cool Control"},
};

}  // namespace

std::span<const FlagPlace> FlagPlaces() {
    return kPlaces;
}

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
