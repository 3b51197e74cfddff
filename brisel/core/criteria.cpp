/*
 * Decodes the module's criterion status and generator demand status frames into the criterion
 * objects and the demand record. Each Places table lists, for each member, the frame, byte, first
 * bit and bit width it is read from. GenStartCriteria::DecodeStatus picks the criterion object by
 * data[0] and fills the shared run and arm status from data[1]. It then lets the object's own
 * virtual Decode fill its settings. Criterion numbers 0 and 10 reach the same SOC top-off object.
 */
#include "brisel/core/criteria.h"

#include <cstdio>

#include "brisel/core/places.h"

namespace qx::brisel {

namespace {

using Charger = AGSAutoCharger;
using Demand = GenDemandStatus;
// Bits(byte, first bit, width): Bits(1, 2, 2) is data[1] bits 2-3, the arm status.
constexpr std::uint32_t kStatus = kCriterionStatusDgn;
constexpr std::uint32_t kDemand = kGenDemandStatusDgn;

// Every criterion's run and arm status.
const Places<AGSCriterion> kCriterion = {
    {kStatus, Bits(1, 0, 2), Own<&AGSCriterion::RunStatus>},
    {kStatus, Bits(1, 2, 2), Own<&AGSCriterion::ArmStatus>},
};

// Auto-charger, AC backup, top-off, auto temperature and state of charge.
const Places<Charger> kCharger = {
    {kStatus, Bits(3, 0, 8), Own<&Charger::Instance>},
    {kStatus, Bits(4, 0, 16), Own<&Charger::Trigger>},
    {kStatus, Bits(6, 0, 8), Own<&Charger::Time>},
};

// The dead band comes from data[7], after the charger fields at data[3] to data[6].
const Places<AGSAutoTemp> kAutoTemp = {
    {kStatus, Bits(7, 0, 8), Own<&AGSAutoTemp::DeadBand>},
};

// Top-off by state of charge: its trigger is data[4] alone.
const Places<Charger> kSocTopoff = {
    {kStatus, Bits(3, 0, 8), Own<&Charger::Instance>},
    {kStatus, Bits(4, 0, 8), Own<&Charger::Trigger>},
    {kStatus, Bits(6, 0, 8), Own<&Charger::Time>},
};

// The days Sunday to Saturday, four to a byte.
const Places<AGSExerciser> kExerciser = {
    {kStatus, Bits(3, 0, 2), At<&AGSExerciser::Days, 0>},
    {kStatus, Bits(3, 2, 2), At<&AGSExerciser::Days, 1>},
    {kStatus, Bits(3, 4, 2), At<&AGSExerciser::Days, 2>},
    {kStatus, Bits(3, 6, 2), At<&AGSExerciser::Days, 3>},
    {kStatus, Bits(4, 0, 2), At<&AGSExerciser::Days, 4>},
    {kStatus, Bits(4, 2, 2), At<&AGSExerciser::Days, 5>},
    {kStatus, Bits(4, 4, 2), At<&AGSExerciser::Days, 6>},
    {kStatus, Bits(5, 0, 8), Own<&AGSExerciser::StartHour>},
    {kStatus, Bits(6, 0, 8), Own<&AGSExerciser::StartMinute>},
    {kStatus, Bits(7, 0, 8), Own<&AGSExerciser::RunTime>},
};

// The user switch's delay is data[3] as a whole byte.
const Places<AGSUserSwitch> kUserSwitch = {
    {kStatus, Bits(3, 0, 8), Own<&AGSUserSwitch::Delay>},
};

// data[0] and data[1] each hold four 2-bit flags, lowest bits first; data[2] to data[6] are
// whole-byte times.
const Places<Demand> kDemandStatus = {
    {kDemand, Bits(0, 0, 2), Own<&Demand::Demand>},
    {kDemand, Bits(0, 2, 2), Own<&Demand::InternalDemand>},
    {kDemand, Bits(0, 4, 2), Own<&Demand::NetworkDemand>},
    {kDemand, Bits(0, 6, 2), Own<&Demand::ExternalActivity>},
    {kDemand, Bits(1, 0, 2), Own<&Demand::ManualOverride>},
    {kDemand, Bits(1, 2, 2), Own<&Demand::InQuietTime>},
    {kDemand, Bits(1, 4, 2), Own<&Demand::QuietTimeOverride>},
    {kDemand, Bits(1, 6, 2), Own<&Demand::GeneratorLock>},
    {kDemand, Bits(2, 0, 8), Own<&Demand::QuietTimeBeginHour>},
    {kDemand, Bits(3, 0, 8), Own<&Demand::QuietTimeBeginMinute>},
    {kDemand, Bits(4, 0, 8), Own<&Demand::QuietTimeEndHour>},
    {kDemand, Bits(5, 0, 8), Own<&Demand::QuietTimeEndMinute>},
    {kDemand, Bits(6, 0, 8), Own<&Demand::MinCycleTime>},
};

}  // namespace

// A criterion without settings has only the run and arm status, which DecodeStatus fills before
// calling this.
void AGSCriterion::Decode(const ReceivedFrame&) {}

void AGSAutoCharger::Decode(const ReceivedFrame& frame) {
    // The trigger spans 16 bits from data[4], so data[4] and data[5] together.
    kCharger.Decode(kStatus, *this, 0, frame.data);
}

void AGSAutoTemp::Decode(const ReceivedFrame& frame) {
    // The charger fields are filled first, then the dead band, from the same frame.
    AGSAutoCharger::Decode(frame);
    kAutoTemp.Decode(kStatus, *this, 0, frame.data);
}

void AGSSOCTopoff::Decode(const ReceivedFrame& frame) {
    // Same places as the charger, but the trigger is 8 bits, so data[5] is not read.
    kSocTopoff.Decode(kStatus, *this, 0, frame.data);
}

void AGSExerciser::Decode(const ReceivedFrame& frame) {
    // Two bits per day: Sunday to Wednesday fill data[3], and Thursday to Saturday fill data[4]
    // bits 0-5.
    kExerciser.Decode(kStatus, *this, 0, frame.data);
}

void AGSUserSwitch::Decode(const ReceivedFrame& frame) {
    kUserSwitch.Decode(kStatus, *this, 0, frame.data);
}

void GenDemandStatus::Decode(const ReceivedFrame& frame) {
    kDemandStatus.Decode(kDemand, *this, 0, frame.data);
}

// The table's index is the criterion number: 0 and 10 the SOC top-off, 1 the main charger, through
// 9 the state of charge.
GenStartCriteria::GenStartCriteria()
    : table_{&socTopoff, &mainCharger, &secondaryCharger, &autoTemp, &acBackup, &topoff,
             &exerciser, &userSwitch,  &externalTrigger,  &soc,      &socTopoff} {}

void GenStartCriteria::Forget() {
    // Each member is reset once, though the table lists the SOC top-off twice.
    socTopoff = {};
    mainCharger = {};
    secondaryCharger = {};
    autoTemp = {};
    acBackup = {};
    topoff = {};
    exerciser = {};
    userSwitch = {};
    externalTrigger = {};
    soc = {};
}

std::string GenStartCriteria::DecodeStatus(const ReceivedFrame& frame) {
    const std::uint8_t* d = frame.data.data();
    // Numbers above 10 find no object and decode nothing, yet still get a log line.
    if (AGSCriterion* criterion = (*this)[d[0]]) {
        kCriterion.Decode(kStatus, *criterion, 0, frame.data);
        // Dispatches to the concrete type's Decode for its own settings.
        criterion->Decode(frame);
    }
    char line[16];
    // data[0] 0x03 and data[6] 0x1E give "03 - 1E".
    std::snprintf(line, sizeof line, "%02X - %02X", d[0], d[6]);
    return line;
}

SentFrame CriterionCommand(std::uint8_t number, std::uint8_t status) {
    return Built(kCriterionCommandDgn, {number, status});
}

}  // namespace qx::brisel
