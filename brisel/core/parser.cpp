#include "brisel/core/parser.h"

namespace brisel {

VRVCParser::VRVCParser(std::uint8_t address, ModuleState& state)
    : proprietaryDgn_(0xEF00u + address), s_(state) {}

bool VRVCParser::Parse(const ReceivedFrame& frame) {
    if (frame.dgn == proprietaryDgn_) {
        ParseProprietary(frame.data.data());
    } else {
        ParseStandard(frame);
    }
    return true;
}

void VRVCParser::ParseProprietary(const std::uint8_t* d) {
    ModuleState& s = s_;
    const std::uint8_t code = d[0];
    switch (code) {
        case 0xF0:
        case 0xC1:
        case 0x76:
            for (const FlagPlace& place : FlagPlaces()) {
                if (place.code == code) {
                    Decode2Bit(s.Flags.*place.field, d[place.byte], place.bit);
                }
            }
            if (code == 0xF0) {
                DecodeU8(s.Flags.TqbBoardRevision, d + 7);
            } else if (code == 0xC1) {
                DecodeU8(s.Flags.TstatTarget, d + 6);
                DecodeU8(s.Flags.CanWatchdog, d + 7);
            }
            break;
        case 0x7D:
            DecodeU8(s.AutofillImplementation, d + 1);
            DecodeU8(s.ExternalAutofillInstance, d + 2);
            break;
        case 0x7F:
            DecodeU16(s.Prop7F_D1D2, d + 1);
            break;
        case 0x9C:
            DecodeU8(s.Prop9C_D1, d + 1);
            DecodeU8(s.Prop9C_D2, d + 2);
            Decode2Bit(s.Prop9C_D3B0, d[3], 0);
            break;
        case 0x9E:
            if (d[1] < 3) {
                DecodeU16(s.TankStatus[d[1]].DryCounts, d + 2);
            }
            break;
        case 0xA7:
            DecodeU8(s.PropA7_D3, d + 3);
            break;
        case 0xAE:
            for (int i = 0; i < 3; ++i) {
                DecodeU8(s.TempZone[6 + i].Instance, d + 1 + i);
            }
            break;
        case 0xAF:
            DecodeU16(s.PropAF_D1D2, d + 1);
            DecodeU16(s.PropAF_D3D4, d + 3);
            DecodeU16(s.PropAF_D5D6, d + 5);
            DecodeU8(s.PropAF_D7, d + 7);
            break;
        case 0xB2:
            DecodeU8(s.IgnitionTime, d + 1);
            DecodeU8(s.MaxRetries, d + 2);
            DecodeU8(s.PauseBetweenRetries, d + 3);
            break;
        case 0xB4:
            DecodeU8(s.PropB4_D1, d + 1);
            DecodeU8(s.PropB4_D2, d + 2);
            DecodeU8(s.PropB4_D3, d + 3);
            break;
        case 0xB6:
            Decode2Bit(s.Pump2Status, d[1], 0);
            break;
        case 0xB8:
            DecodeU8(s.PropB8_D5, d + 5);
            DecodeU8(s.PropB8_D6, d + 6);
            break;
        case 0xBA:
            DecodeU16(s.EveningSetting, d + 1);
            DecodeU16(s.NightSetting, d + 3);
            break;
        case 0xBB:
            DecodeU8(s.EveningBeginHour, d + 1);
            DecodeU8(s.EveningBeginMinute, d + 2);
            DecodeU8(s.NightBeginHour, d + 3);
            DecodeU8(s.NightBeginMinute, d + 4);
            break;
        case 0xBE:
            DecodeU16(s.PropBE_D1D2, d + 1);
            DecodeU16(s.PropBE_D3D4, d + 3);
            DecodeU16(s.PropBE_D5D6, d + 5);
            DecodeBits(s.PropBE_D7Bits0to5, d[7], 0, 6);
            Decode2Bit(s.PropBE_D7B6, d[7], 6);
            break;
        case 0xD4:
            Decode2Bit(s.PumpInputType, d[1], 0);
            Decode2Bit(s.PumpRelayType, d[1], 2);
            Decode2Bit(s.BypassDetection, d[2], 0);
            DecodeU8(s.PumpType, d + 3);
            DecodeU8(s.PumpRvcInstance, d + 4);
            break;
        case 0xD7:
            DecodeU8(s.PropD7_D1, d + 1);
            DecodeU8(s.PropD7_D2, d + 2);
            break;
        case 0xDE:
            DecodeU8(s.DcSource.Instance, d + 1);
            for (int i = 0; i < 6; ++i) {
                DecodeU8(s.TempZone[i].Instance, d + 2 + i);
            }
            break;
        case 0xE2:
            DecodeU16(s.DayMorningSetting, d + 1);
            DecodeU16(s.NightAwaySetting, d + 3);
            DecodeU8(s.MainDwell, d + 5);
            DecodeU8(s.SecondaryDwell, d + 6);
            Decode2Bit(s.DualSensorInput, d[7], 0);
            break;
        case 0xE3:
            DecodeU8(s.DayMorningBeginHour, d + 1);
            DecodeU8(s.DayMorningBeginMinute, d + 2);
            DecodeU8(s.NightAwayBeginHour, d + 3);
            DecodeU8(s.NightAwayBeginMinute, d + 4);
            break;
        case 0xE9:
            DecodeU16(s.TankStatus[3].RawCounts, d + 1);
            DecodeU16(s.FloorHeatAdcCounts, d + 5);
            break;
        case 0xEA:
            for (int i = 0; i < 3; ++i) {
                DecodeU16(s.TankStatus[i].RawCounts, d + 1 + 2 * i);
            }
            break;
        case 0xED:
            DecodeU8Scaled(s.CutoffLevel, d + 1, 0.5f, 0.0f);
            DecodeU8(s.RunAfterSeconds, d + 2);
            DecodeU8(s.FillTimeoutMinutes, d + 3);
            DecodeU8Scaled(s.AutoTriggerLevel, d + 4, 0.5f, 0.0f);
            Decode2Bit(s.CancelIfPumpStarted, d[5], 0);
            Decode2Bit(s.DisableIfBypassDetected, d[5], 2);
            Decode2Bit(s.KeepPumpOnWhenFilling, d[5], 4);
            Decode2Bit(s.CheckPressureWhenFilling, d[5], 6);
            DecodeU8(s.RunAfterMinutes, d + 6);
            DecodeU8Scaled(s.BlackFullThreshold, d + 7, 0.5f, 0.0f);
            break;
        case 0xEF:
            DecodeU16(s.PropEF_D1D2, d + 1);
            DecodeBits(s.PropEF_D3Bits0to3, d[3], 0, 4);
            Decode2Bit(s.PropEF_D3B4, d[3], 4);
            DecodeU16(s.PropEF_D6D7, d + 6);
            break;
        case 0xF1:
        case 0xF6:
            for (int i = 1; i <= 7; ++i) {
                if (d[i] != 0xFF) {
                    s.SeenNumbers[d[i]] = 1;
                }
            }
            break;
        case 0xFA:
            DecodeU8(s.PropFA_D1, d + 1);
            DecodeU8(s.PropFA_D2, d + 2);
            break;
        default:
            break;
    }
}

void VRVCParser::ParseStandard(const ReceivedFrame& frame) {
    ModuleState& s = s_;
    const std::uint8_t* d = frame.data.data();
    switch (frame.dgn) {
        case 0x1FFFF: {
            Byte* fields[] = {&s.DateTime.Year,      &s.DateTime.Month, &s.DateTime.Day,
                              &s.DateTime.DayOfWeek, &s.DateTime.Hour,  &s.DateTime.Minute,
                              &s.DateTime.Second};
            for (int i = 0; i < 7; ++i) {
                DecodeU8(*fields[i], d + i);
            }
            break;
        }
        case 0x1FFFD:
            if (d[0] == s.DcSource.Instance.value) {
                DecodeU16Scaled(s.DcSource.Voltage, d + 2, 0.05f, 0.0f);
            }
            break;
        case 0x1FFF7:
            if (d[0] == 1) {
                DecodeU8(s.WaterHeaterStatus.OperatingMode, d + 1);
                Decode2Bit(s.WaterHeaterStatus.IgnitionFault, d[7], 0);
            }
            break;
        case 0x1FFF4: {
            auto& c = s.ChassisMobility;
            DecodeU16Scaled(c.EngineRpm, d, 0.125f, 0.0f);
            if (Changed(DecodeU16Scaled(c.SpeedKph, d + 2, 1.0f / 256.0f, 0.0f))) {
                c.SpeedMph.Set(c.SpeedKph.value * 0.62137f);
            }
            Decode2Bit(c.ParkBrake, d[4], 0);
            break;
        }
        case 0x1FFE8:
            if (d[0] >= 1 && d[0] <= 4) {
                auto& r = s.SlideStatus[d[0] - 1];
                DecodeU8(r.D1, d + 1);
                DecodeU8(r.D2, d + 2);
                Byte* bits[] = {&r.D3B0, &r.D3B2, &r.D3B4, &r.D3B6,
                                &r.D4B0, &r.D4B2, &r.D4B4, &r.D4B6};
                for (int i = 0; i < 8; ++i) {
                    Decode2Bit(*bits[i], d[3 + i / 4], 2 * (i % 4));
                }
                Decode2Bit(r.D5B0, d[5], 0);
            }
            break;
        case 0x1FF9C:
            for (int k = 0; k <= 6; ++k) {
                if (s.TempZone[k].Instance.value == d[0]) {
                    DecodeU16(s.TempZone[k].Ambient, d + 1);
                }
            }
            break;
        case 0x1FFE2:
            if (d[0] == s.TempZone[5].Instance.value) {
                DecodeBits(s.TempZone[5].ThermostatMode, d[1], 0, 4);
                DecodeU16(s.TempZone[5].SetpointHeat, d + 3);
                DecodeU16(s.TempZone[5].SetpointCool, d + 5);
            }
            break;
        case 0x1FFE1:
            if (d[0] == s.TempZone[5].Instance.value) {
                DecodeU8(s.TempZone[5].AcDeadBand, d + 6);
            }
            break;
        case 0x1FFE4:
            if (d[0] == s.TempZone[5].Instance.value) {
                DecodeU8(s.TempZone[5].FurnaceOutputLevel, d + 3);
                DecodeU8(s.TempZone[5].FurnaceDeadBand, d + 4);
            }
            break;
        case 0x1FFDC:
            DecodeU8(s.GeneratorStatus.Status, d);
            DecodeU32(s.GeneratorStatus.RunTime, d + 1);
            DecodeU8Scaled(s.GeneratorStatus.LoadPercent, d + 5, 0.5f, 0.0f);
            DecodeU16Scaled(s.GeneratorStatus.StartBatteryVolts, d + 6, 0.05f, 0.0f);
            break;
        case 0x1FFDB: {
            auto& g = s.GeneratorStatus2;
            Decode2Bit(g.D0B0, d[0], 0);
            Decode2Bit(g.D0B2, d[0], 2);
            Decode2Bit(g.D0B4, d[0], 4);
            Decode2Bit(g.D0B6, d[0], 6);
            if (Changed(DecodeU8Scaled(g.CoolantTempC, d + 1, 1.0f, -40.0f))) {
                g.CoolantTempF.Set(g.CoolantTempC.value * 1.8f + 32.0f);
            }
            DecodeU8Scaled(g.OilPressure, d + 2, 4.0f, 0.0f);
            DecodeU16Scaled(g.EngineRpm, d + 3, 0.125f, 0.0f);
            DecodeU16Scaled(g.FuelRate, d + 5, 0.05f, 0.0f);
            break;
        }
        case 0x1FFD9:
            DecodeU8(s.GeneratorStartConfig.GensetType, d);
            DecodeU8(s.GeneratorStartConfig.PreCrank, d + 1);
            DecodeU8(s.GeneratorStartConfig.MaxCrank, d + 2);
            DecodeU8(s.GeneratorStartConfig.StopTime, d + 3);
            break;
        case 0x1FFC7:
            if (d[0] == 1) {
                DecodeU16Scaled(s.ChargerStatus.ChargeVoltage, d + 1, 0.05f, 0.0f);
                DecodeU8(s.ChargerStatus.OperatingState, d + 6);
            }
            break;
        case 0x1FFBD:
            if (d[0] < 254) {
                if (Changed(DecodeU8(s.DcLoad[d[0]], d + 2))) {
                    ++s.DcLoadUpdates[d[0]];
                }
            }
            break;
        case 0x1FFB7:
            if (d[0] < 4) {
                auto& t = s.TankStatus[d[0]];
                DecodeU8(t.Resolution, d + 2);
                DecodeU8(t.Level, d + 1);
                DecodeU16(t.AbsoluteLevel, d + 3);
                DecodeU16(t.TankSize, d + 5);
            }
            break;
        case 0x1FFB5:
            if (frame.length == 19 && d[0] < 3 && d[1] == 4) {
                auto& t = s.TankStatus[d[0]];
                for (int i = 0; i < 4; ++i) {
                    DecodeU16Scaled(t.Geometry[i], d + 4 + 4 * i, 0.1f, 0.0f);
                }
                DecodeU8(t.CountsPerInch, d + 18);
            }
            break;
        case 0x1FFB3:
            Decode2Bit(s.WaterPumpStatus.PumpStatus, d[0], 0);
            DecodeU16Scaled(s.WaterPumpStatus.WaterPressure, d + 1, 0.0145f, 0.0f);
            Decode2Bit(s.WaterPumpStatus.HookupDetected, d[0], 4);
            break;
        case 0x1FFB1:
            Decode2Bit(s.AutofillStatus.FillStatus, d[0], 0);
            Decode2Bit(s.AutofillStatus.ValveStatus, d[0], 2);
            DecodeBits(s.AutofillStatus.LastFillOp, d[0], 4, 4);
            break;
        case 0x1FEFC:
            if (d[0] == 1 || d[0] == 2) {
                auto& z = s.FloorHeatStatus[d[0] - 1];
                Decode2Bit(z.Mode, d[1], 0);
                Decode2Bit(z.Status, d[1], 2);
                Decode2Bit(z.Scheduling, d[1], 6);
                DecodeU16(z.Temperature, d + 2);
                DecodeU16(z.SetPoint, d + 4);
                Decode2Bit(s.FloorHeatMainElement, d[1], 4);
                Decode2Bit(s.FloorHeatSecondaryElement, d[7], 0);
            }
            break;
        case 0x1FEF3:
            if (d[0] == 1) {
                DecodeU8(s.AwningStatus_D1, d + 1);
            }
            break;
        case 0x1FED0:
            if (d[0] == 1) {
                Decode2Bit(s.DcDisconnectStatus_D1B0, d[1], 0);
                Decode2Bit(s.DcDisconnectStatus_D1B4, d[1], 4);
            }
            break;
        default:
            break;
    }
}

}  // namespace brisel
