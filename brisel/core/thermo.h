// The thermometer and heat control dialog's logic: zone temperatures and
// instances, their calibration, and the thermostat on zone 5 with its set
// points (kept within -40 to 37 °C), dead bands, mode and target.
#pragma once

#include <array>
#include <span>
#include <string>

#include "brisel/core/dialog_core.h"

namespace qx::brisel {

enum class ZoneGate { Thermometer, Battery, Always, BlockHeater, HeatControl };

struct ZoneRow {
    const char* label;
    int zone;                                    // -1: the thermostat target
    int ambientEdit, ambientPlus, ambientMinus;  // 0: none
    int instanceEdit, instancePlus, instanceMinus;
    ZoneGate gate;
};
std::span<const ZoneRow> ZoneRows();

constexpr unsigned kSetpointMin = 7456;  // -40 °C
constexpr unsigned kSetpointMax = 9920;  // 37 °C

std::string TemperatureText(unsigned raw);
// A received temperature's text, "---" until one has arrived.
std::string ReadingText(const Word& reading);
std::string DeadBandText(unsigned raw);

class ThermoCore {
  public:
    explicit ThermoCore(const DialogContext& context) : c_(context) {}

    struct View {
        std::array<std::string, 10> ambient, instance;  // per row; "" where the row has none
        std::string heatSetpoint, coolSetpoint, heatDeadBand, coolDeadBand, status, mode;
    };

    // The first request of the dialog.
    void Open() const { c_.Send(Command(0xDD)); }
    // The opening's query again while its answer has not come.
    void AskMissing() const {
        if (!c_.state.TempZone[0].Instance.received()) {
            Open();
        }
    }
    // The thermostat, air conditioner and furnace polls in turn.
    void Poll();
    View Refresh() const;
    bool Shown(ZoneGate gate) const;

    void Instance(const ZoneRow& row, bool up) const;
    void Ambient(const ZoneRow& row, bool up) const;
    void Setpoint(bool heat, bool up) const;
    void DeadBand(bool heat, bool up) const;
    void Mode(bool on) const;

  private:
    void Target(bool up) const;

    DialogContext c_;
    int pollCounter_ = 0;
};

}  // namespace qx::brisel
