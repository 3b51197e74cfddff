#include "brisel/core/criteria.h"

#include <cstdio>

namespace qx::brisel {

void AGSCriterion::Decode(const ReceivedFrame&) {}

void AGSAutoCharger::Decode(const ReceivedFrame& frame) {
    const std::uint8_t* d = frame.data.data();
    DecodeU8(Instance, d + 3);
    DecodeU16(Trigger, d + 4);
    DecodeU8(Time, d + 6);
}

void AGSAutoTemp::Decode(const ReceivedFrame& frame) {
    AGSAutoCharger::Decode(frame);
    DecodeU8(DeadBand, frame.data.data() + 7);
}

void AGSSOCTopoff::Decode(const ReceivedFrame& frame) {
    const std::uint8_t* d = frame.data.data();
    DecodeU8(Instance, d + 3);
    DecodeU8Into16(Trigger, d + 4);
    DecodeU8(Time, d + 6);
}

void AGSExerciser::Decode(const ReceivedFrame& frame) {
    const std::uint8_t* d = frame.data.data();
    for (int i = 0; i < 7; ++i) {
        Decode2Bit(Days[i], d[3 + i / 4], 2 * (i % 4));
    }
    DecodeU8(StartHour, d + 5);
    DecodeU8(StartMinute, d + 6);
    DecodeU8(RunTime, d + 7);
}

void AGSUserSwitch::Decode(const ReceivedFrame& frame) {
    DecodeU8(Delay, frame.data.data() + 3);
}

void GenDemandStatus::Decode(const ReceivedFrame& frame) {
    const std::uint8_t* d = frame.data.data();
    Decode2Bit(Demand, d[0], 0);
    Decode2Bit(QuietTimeOverride, d[1], 4);
    Decode2Bit(ExternalActivity, d[0], 6);
    Decode2Bit(InternalDemand, d[0], 2);
    Decode2Bit(NetworkDemand, d[0], 4);
    Decode2Bit(ManualOverride, d[1], 0);
    Decode2Bit(InQuietTime, d[1], 2);
    Decode2Bit(GeneratorLock, d[1], 6);
    DecodeU8(QuietTimeBeginHour, d + 2);
    DecodeU8(QuietTimeBeginMinute, d + 3);
    DecodeU8(QuietTimeEndHour, d + 4);
    DecodeU8(QuietTimeEndMinute, d + 5);
    DecodeU8(MinCycleTime, d + 6);
}

GenStartCriteria::GenStartCriteria()
    : table_{&socTopoff, &mainCharger, &secondaryCharger, &autoTemp, &acBackup, &topoff,
             &exerciser, &userSwitch,  &externalTrigger,  &soc,      &socTopoff} {}

std::string GenStartCriteria::DecodeStatus(const ReceivedFrame& frame) {
    const std::uint8_t* d = frame.data.data();
    if (AGSCriterion* criterion = (*this)[d[0]]) {
        Decode2Bit(criterion->RunStatus, d[1], 0);
        Decode2Bit(criterion->ArmStatus, d[1], 2);
        criterion->Decode(frame);
    }
    char line[16];
    std::snprintf(line, sizeof line, "%02X - %02X", d[0], d[6]);
    return line;
}

SentFrame CriterionCommand(std::uint8_t number, std::uint8_t status) {
    return Built(kCriterionCommandDgn, {number, status});
}

}  // namespace qx::brisel
