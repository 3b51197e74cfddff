// A simulated KV214 configuration module at 0xFA. Locked at start: it
// refuses setting commands with NAK code 6 until it receives the unlock
// code, and locks again on the lock code. It answers the flag-word polls,
// applies flag, watchdog, time-zone, VIN, crank and criterion commands,
// keeps a clock that it broadcasts every second (with everything else it
// broadcasts, at the pace its status schedule is given), and reboots on the
// RV-C general reset. A reboot that resets brings back every setting it had new.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/clock.h"
#include "sim/device_model.h"

namespace qx::sim {

class Kv214Device : public DeviceModel {
  public:
    static constexpr std::uint8_t kAddress = 0xFA;
    static constexpr const char* kVin = "1QMKV214SIM000001";
    static constexpr std::size_t kVinLength = 17;

    explicit Kv214Device(std::uint8_t address = kAddress, std::string unlockCode = "RAVINE!",
                         std::string lockCode = "BOLTUP!");
    ~Kv214Device() override;

    bool locked() const;
    // Locks it as the lock code does.
    void Relock();
    // The flag word of a status code (0xF0, 0xC1, 0x76): data bytes 0 to 7.
    std::array<std::uint8_t, 8> flagWord(std::uint8_t statusCode) const;
    std::string vin() const;
    std::array<std::uint8_t, 4> crankSettings() const;
    struct Tank {
        std::uint8_t level = 0, resolution = 100;
        std::uint16_t litres = 0, size = 0, raw = 0, dry = 0;
        std::array<std::uint16_t, 4> geometry{};  // tenths
        std::uint8_t countsPerInch = 0;
    };
    // The fresh, black and gray tanks (instances 0 to 2) and the LPG tank
    // (3), whose sender is set to one of two sets of defaults (0xF3).
    Tank tank(int instance) const;
    // The water heater: operating mode; ignition time, retries, pause.
    std::uint8_t heaterMode() const;
    std::array<std::uint8_t, 3> ignition() const;
    // Floor heat and DC (kv214_floor_dc.cpp).
    struct FloorHeatZone {
        std::uint8_t mode = 0, status = 1, scheduling = 1, element = 1;
        std::uint16_t temperature = 0, setPoint = 0;  // RV-C raw
    };
    struct FloorHeat {
        std::array<FloorHeatZone, 2> zones{};
        // Day/morning, night/away, evening, night: settings and begin times.
        std::array<std::uint16_t, 4> settings{};
        std::array<std::array<std::uint8_t, 2>, 4> begins{};
        std::uint8_t mainDwell = 0, secondaryDwell = 0, dualSensor = 0;
        std::uint16_t adcCounts = 0;
    };
    struct Dc {
        std::uint8_t instance = 1;  // the DC source it watches
        std::uint8_t topoffPercent = 0, topoffTime = 0, modules = 0;
        std::uint8_t power = 1, bypass = 0;  // the disconnect relay
    };
    FloorHeat floorHeat() const;
    Dc dc() const;

    // Commands refused because the module was locked.
    unsigned refusals() const;

    // Awning and slide rooms: the motion each reports, from the last command
    // it received (0 stopped, 1 extending, 2 retracting).
    std::uint8_t awningMotion() const;
    std::uint8_t slideMotion(int slide) const;  // slide 1 or 2

    // Temperature zones, thermostat, slides' drive types, door lock and
    // DC loads (kv214_sensors_outputs.cpp). Zones 0 to 5 answer 0xDD with
    // 0xDE, 6 to 8 with 0xAE; zone 5 is the thermostat.
    struct Zones {
        std::array<std::uint8_t, 9> instance{10, 11, 12, 13, 14, 20, 30, 31, 32};
        std::array<std::uint16_t, 9> ambient{9376, 9216, 9280, 9344, 9408, 9440, 9312, 9312, 9312};
        std::uint8_t mode = 2;                   // heat
        std::uint16_t heat = 9376, cool = 9664;  // 20 °C, 29 °C
        std::uint8_t furnaceDeadBand = 15, acDeadBand = 20, furnaceLevel = 0;
    };
    Zones zones() const;
    // Slide 1 and 2: 0 disabled, 1 hydraulic, 2 electric.
    std::array<std::uint8_t, 2> slideTypes() const;
    // A DC load's level as the output test set it (0 to 200).
    std::uint8_t loadLevel(std::uint8_t instance) const;

    // The generator, its demand and the automatic start's settings
    // (kv214_generator.cpp). Status 0 stopped, 3 running.
    struct Generator {
        std::uint8_t status = 0;
        std::uint32_t runMinutes = 1234 * 60 + 5;
        unsigned secondsRunning = 0;
    };
    struct Demand {
        std::array<std::uint8_t, 2> quietBegin{22, 0}, quietEnd{7, 0};
        std::uint8_t minCycle = 30;
    };
    struct AutoStart {
        std::uint16_t maxRun = 120, maxRunLimit = 480, plusTime = 30;  // minutes
        std::uint8_t chargeMethod = 1, disableOnMovement = 1;
    };
    Generator generator() const;

    // Chassis and autofill (kv214_chassis_autofill.cpp).
    // The bridged J1939 devices' source addresses, ascending.
    std::vector<std::uint8_t> bridged() const;
    // The charge bridge's settings: 0xBE, 0xAF and 0xFA as reported.
    std::array<std::uint8_t, 8> chargeBridge(std::uint8_t statusCode) const;
    // The autofill settings (0xED), the pump configuration (0xD4), the
    // external autofill (0x7D) and the second pump (0xB6) as reported.
    std::array<std::uint8_t, 8> autofill(std::uint8_t statusCode) const;
    // The water pump and the fill: 2-bit states; the last fill's result.
    struct Fill {
        std::uint8_t pump = 0, fill = 0, valve = 0, lastOp = 1;
    };
    Fill fill() const;

  protected:
    bool OnModelRequest(std::uint32_t dgn, std::uint8_t requester, bool global,
                        std::uint64_t nowMs) override;
    void OnCommand(const Message& message, std::uint64_t nowMs) override;
    void OnModelTick(std::uint64_t nowMs) override;
    bool IsWrite(const Message& message) const override;
    void OnPowerCycle() override;
    // A reboot that resets: every setting back to a new module's.
    void RestoreDefaults() override;
    // What it broadcasts each second (its clock, the generator, tanks and
    // the rest), unless given another pace.
    Every* StatusSchedule() override { return &broadcasts_; }

  private:
    // The DGNs its parts speak besides the proprietary one.
    static constexpr std::uint32_t kChassisMobility = 0x1FFF4;
    static constexpr std::uint32_t kFillStatus = 0x1FFB1;
    static constexpr std::uint32_t kFillCommand = 0x1FFB0;
    static constexpr std::uint32_t kPumpStatus = 0x1FFB3;
    static constexpr std::uint32_t kPumpCommand = 0x1FFB2;
    static constexpr std::uint32_t kFloorHeatStatus = 0x1FEFC;
    static constexpr std::uint32_t kFloorHeatCommand = 0x1FEFB;
    static constexpr std::uint32_t kDcSourceStatus = 0x1FFFD;
    static constexpr std::uint32_t kChargerStatus = 0x1FFC7;
    static constexpr std::uint32_t kDisconnectStatus = 0x1FED0;
    static constexpr std::uint32_t kDisconnectCommand = 0x1FECF;
    static constexpr std::uint32_t kGenStatus1 = 0x1FFDC;
    static constexpr std::uint32_t kGenStatus2 = 0x1FFDB;
    static constexpr std::uint32_t kGenCommand = 0x1FEFF;
    static constexpr std::uint32_t kGenDirect = 0x1FFDA;
    static constexpr std::uint32_t kGenDemand = 0x1FF80;
    static constexpr std::uint32_t kSensorsAmbient = 0x1FF9C;
    static constexpr std::uint32_t kThermostatStatus = 0x1FFE2;
    static constexpr std::uint32_t kAirConditionerStatus = 0x1FFE1;
    static constexpr std::uint32_t kFurnaceStatus = 0x1FFE4;
    static constexpr std::uint32_t kThermostatCommand = 0x1FEF9;
    static constexpr std::uint32_t kAirConditionerCommand = 0x1FFE0;
    static constexpr std::uint32_t kFurnaceCommand = 0x1FFE3;
    static constexpr std::uint32_t kDcLoadStatus = 0x1FFBD;
    static constexpr std::uint32_t kDcLoadCommand = 0x1FFBC;
    static constexpr std::uint8_t kGenRunning = 3;
    static constexpr std::uint64_t kFillMs = 5000;  // an empty tank fills in five seconds here
    // The two DC sources on the bus: the house and the chassis battery.
    static constexpr std::uint16_t kSourceVolts[] = {264, 252};  // 13.20 V, 12.60 V in 0.05 V

    // The component identification as at start, the default VIN last.
    static std::string ProductId();
    void ReportVin(std::uint64_t nowMs);
    void OnProprietary(const Message& message, std::uint64_t nowMs);
    void Refuse(std::uint8_t to, std::uint32_t pgn, std::uint64_t nowMs);
    void Apply(std::array<std::uint8_t, 8>& word, const std::vector<std::uint8_t>& data,
               bool bytesToo);
    void SendCriterion(std::uint8_t number, std::uint64_t nowMs);
    void SendTankStatus(int instance, std::uint8_t requester, bool global, std::uint64_t nowMs);
    void SendGeometry(int instance, std::uint8_t requester, bool global, std::uint64_t nowMs);
    void SendHeaterStatus(std::uint64_t nowMs);
    // Floor heat and DC (kv214_floor_dc.cpp): true when the frame was theirs.
    bool OnFloorDcProprietary(const Message& message, const std::vector<std::uint8_t>& d,
                              std::uint64_t nowMs);
    bool OnFloorDcCommand(const Message& message, std::uint64_t nowMs);
    void SendFloorDcStatus(std::uint64_t nowMs);
    void SendFloorHeatStatus(int zone, std::uint64_t nowMs);
    void SendDisconnectStatus(std::uint64_t nowMs);
    void SendFloorHeatWords(std::uint8_t requester, std::uint64_t nowMs);
    void SendFloorHeatCounts(std::uint8_t requester, std::uint64_t nowMs);
    void OnTankCommand(const Message& message, std::uint64_t nowMs);
    std::array<std::uint8_t, 8>* WordOf(std::uint8_t code);

    // Awning and slide rooms.
    bool OnMotionCommand(const Message& message, std::uint64_t nowMs);
    void SendAwningStatus(std::uint8_t requester, bool global, std::uint64_t nowMs);
    void SendSlideStatus(int slide, std::uint8_t requester, bool global, std::uint64_t nowMs);

    // The generator and the automatic start: true when the frame was theirs.
    bool OnGeneratorProprietary(const Message& message, const std::vector<std::uint8_t>& d,
                                std::uint64_t nowMs);
    bool OnGeneratorCommand(const Message& message, std::uint64_t nowMs);
    // One second of the generator's run; its status frames.
    void GeneratorSecond();
    void SendGeneratorStatus(std::uint64_t nowMs);
    void SendAutoStartSettings(std::uint8_t to, std::uint64_t nowMs);
    Generator generator_;
    Demand demand_;
    AutoStart autoStart_;

    // Zones, thermostat, slides, door lock and DC loads: true when the
    // frame was theirs.
    bool OnSensorsProprietary(const Message& message, const std::vector<std::uint8_t>& d,
                              std::uint64_t nowMs);
    bool OnSensorsCommand(const Message& message, std::uint64_t nowMs);
    void SendZoneInstances(std::uint8_t to, std::uint64_t nowMs);
    void SendThermostat(std::uint64_t nowMs);
    void SendSensorsTick(std::uint64_t nowMs);
    Zones zones_;
    std::array<std::uint8_t, 2> slideTypes_{1, 2};
    std::array<std::uint8_t, 3> door_{1, 1, 0};  // instance, locked, output off
    std::array<std::uint8_t, 256> loads_{};

    // Chassis and autofill (kv214_chassis_autofill.cpp).
    void InitChassisAndAutofill();
    // A proprietary code of theirs: answered, refused or applied; false for
    // any other code.
    bool OnChassisOrAutofill(const Message& message, const std::vector<std::uint8_t>& d,
                             std::uint64_t nowMs);
    bool OnFillCommand(const Message& message, std::uint64_t nowMs);
    bool OnFillRequest(std::uint32_t dgn, std::uint8_t requester, bool global, std::uint64_t nowMs);
    // The fill's end; the chassis status (it reports with the others).
    void ChassisAndFillTick(std::uint64_t nowMs);
    void SendChassisStatus(std::uint64_t nowMs);
    std::array<std::uint8_t, 8>* ChassisOrFillWord(std::uint8_t code);
    void SendFillStatus(std::uint8_t requester, bool global, std::uint64_t nowMs);
    void SendPumpStatus(std::uint8_t requester, bool global, std::uint64_t nowMs);
    std::vector<std::uint8_t> bridged_{0x00, 0x03, 0x0B};
    std::array<std::uint8_t, 8> be_{}, af_{}, fa_{}, ed_{}, d4_{}, w7d_{}, b6_{};
    Fill fill_;
    std::uint16_t pressure_ = 3103;  // 45.0 psi
    std::uint64_t fillEndsMs_ = 0;   // while filling: when the tank is full

    const std::string unlockCode_;
    const std::string lockCode_;
    bool locked_ = true;
    unsigned refusals_ = 0;
    std::array<std::uint8_t, 8> f0_{}, c1_{}, w76_{};
    std::string vin_ = kVin;
    std::array<std::uint8_t, 4> crank_{1, 3, 10, 5};
    std::array<Tank, 4> tanks_{};
    std::uint8_t lpgSender_ = 0;
    std::uint8_t heaterMode_ = 1;  // gas
    std::array<std::uint8_t, 3> ignition_{10, 3, 5};
    // Output window: base instance, base pin, pin count.
    std::array<std::uint8_t, 3> outputs_{250, 0, 16};
    // Per criterion: status byte (data[1]) and data[3..7].
    std::array<std::array<std::uint8_t, 6>, 11> criteria_{};
    std::uint64_t clockSeconds_ = 0;  // seconds it has run
    SimClock clock_;
    std::uint64_t lastClockMs_ = 0;
    bool clockStarted_ = false;
    Every broadcasts_{1000};

    // Awning and slide rooms: stopped at start.
    std::uint8_t awningMotion_ = 0;
    std::array<std::uint8_t, 2> slideMotion_{};

    // Floor heat and DC.
    FloorHeat floorHeat_ = DefaultFloorHeat();
    Dc dc_{1, 180, 24, 0x41, 1, 0};
    static FloorHeat DefaultFloorHeat();
};

}  // namespace qx::sim
