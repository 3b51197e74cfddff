// The tank configuration dialog's logic: the fresh, black and gray tanks'
// readings and calibration, the poll of every tick, the countdown that
// reloads the editable boxes, and the commands built from what is typed.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>

#include "brisel/core/dialog_core.h"
#include "brisel/core/typed_number.h"

namespace qx::brisel {

// The controls of one tank's column.
struct TankColumn {
    int level, resolution, gallons, raw, dry;             // read-only boxes
    int size;                                             // editable
    std::array<int, 4> geometry;                          // editable: empty, 1/4, 3/4, full
    int setSize, setDry, dryPlus, dryMinus, setGeometry;  // buttons
};
std::span<const TankColumn> TankColumns();
constexpr int kTankCpiEdit = 1137;
constexpr int kTankRefresh = 1053;

// The tank calibration command (size, dry point, sensors), and the litres
// the module reports as US gallons.
constexpr std::uint32_t kTankCalibrationDgn = 0x1FFB6;
constexpr double kGallonsPerLitre = 0.264172;
// A tank's absolute level as the readings show it, "%4.0f Gal", and its
// size in the boxes, "%6.0f" gallons; each "---" until reported.
std::string TankGallonsText(const TankStatusRecord& tank);
std::string TankSizeText(const TankStatusRecord& tank);

extern const TypedField kTankSizeField;      // US gallons
extern const TypedField kTankGeometryField;  // one calibration point
extern const TypedField kTankCpiField;       // counts per inch

// The tank calibration command carrying a size typed in US gallons;
// nullopt when the text is not a size (the refusal is kTankSizeField's).
std::optional<SentFrame> TankSizeFrame(std::uint8_t tank, const std::string& gallons);
// Sends a tank's size frame, named for a refusal (the tanks share its DGN).
void SendTankSize(const DialogContext& c, std::uint8_t tank, const SentFrame& frame);

class TanksCore {
  public:
    explicit TanksCore(const DialogContext& context) : c_(context) {}

    struct Readings {
        std::array<std::string, 3> level, resolution, gallons, raw, dry;
    };
    struct Settings {
        std::array<std::string, 3> size;
        std::array<std::array<std::string, 4>, 3> geometry;
        std::string cpi;
    };
    // What a command reads from the boxes of its column.
    struct Typed {
        std::string size{};
        std::array<std::string, 4> geometry{};
        std::string cpi{};
    };

    // Opening: the editable boxes are loaded now and again 5 ticks later.
    void Open() { countdown_ = 5; }
    // One tick (500 ms): the four polls; true when the editable boxes are
    // to be reloaded now, which restarts the countdown at 50.
    bool Tick();
    // "Refresh": the boxes are reloaded now, the countdown restarts at 50.
    void Reloaded() { countdown_ = 50; }
    int countdown() const { return countdown_; }

    Readings ReadingsView() const;
    Settings SettingsView() const;

    // The commands; a refusal's text (nothing sent) or empty. Each command
    // sent brings the next reload to 5 ticks away.
    std::string SetSize(int tank, const Typed& typed);
    void SetDryPoint(int tank);
    void DryCounts(int tank, bool up);
    std::string SetGeometry(int tank, const Typed& typed);

  private:
    DialogContext c_;
    int countdown_ = 0;
};

}  // namespace qx::brisel
