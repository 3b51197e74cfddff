// "Tanks (F/B/G)" with the pressure-sensor tank geometry, and "Tanks (LPG)".
#include "caldrin/core/settings_list.h"

using namespace qx::toolkit;

namespace qx::caldrin {
namespace {

constexpr std::uint32_t kTankCalibration = 0x1FFB6;

// The geometry frames' leading bytes (tank, number of points) and, for a
// level row, the point's fraction of full ahead of its value.
InstancePattern GeometryBytes(int tank, int at = -1, int numerator = 0) {
    // Starts with 19 null entries and fixes only the chosen bytes. GeometryBytes(1, 6, 25) fixes
    // byte 0 = 1, byte 1 = 4, byte 6 = 25 and byte 7 = 100, while GeometryBytes(1) fixes just the
    // first two. `at` must be at most 17 so that `at + 1` stays inside the 19 bytes.
    InstancePattern bytes(19, nullptr);
    bytes[0] = Fixed(static_cast<std::uint8_t>(tank));
    bytes[1] = Fixed(4);
    if (at >= 0) {
        bytes[static_cast<std::size_t>(at)] = Fixed(static_cast<std::uint8_t>(numerator));
        bytes[static_cast<std::size_t>(at) + 1] = Fixed(100);
    }
    return bytes;
}

}  // namespace

void SettingsList::BuildTanks() {
    Datum* water = Heading("Tanks (F/B/G)", nullptr);
    Datum* lpg = Heading("Tanks (LPG)", nullptr);
    Datum* sensor_type = Switch("Tank Sensor Type");
    // The tank sensor type switch appears again under the F/B/G heading and becomes the parent of
    // the geometry groups.
    Again(sensor_type, water);
    const char* names[] = {"Fresh", "Black", "Gray", "LPG"};
    std::vector<Datum*> geometry;
    // Only Fresh, Black and Gray (t 0 to 2) get geometry groups; names[3] is used in the tank loop
    // below.
    for (int t = 0; t <= 2; ++t) {
        const std::string text = std::string(names[t]) + " Tank Geometry";
        ++counts_.headings;
        // Kept without being placed, so its rows and reset command are attached while the heading
        // is still outside the list. The headings are placed under the switch after the loop.
        Datum* heading = Keep(std::make_unique<DatumHeading>(text));
        KvAt("Tank 0/4 Lvl", GeometryBytes(t, 2, 0), heading);
        KvAt("Tank 1/4 Lvl", GeometryBytes(t, 6, 25), heading);
        KvAt("Tank 3/4 Lvl", GeometryBytes(t, 10, 75), heading);
        KvAt("Tank 4/4 Lvl", GeometryBytes(t, 14, 100), heading);
        KvAt("Tank Cts Per Inch", GeometryBytes(t), heading);
        Command("Reset " + text, kTargetProprietary, {0x12, 0x04, t}, heading);
        geometry.push_back(heading);
    }
    for (Datum* heading : geometry) {
        Place(heading, sensor_type, {1});
    }

    for (int t = 0; t <= 3; ++t) {
        const std::string T = names[t];
        const InstancePattern instance = {Fixed(static_cast<std::uint8_t>(t))};
        // LPG (t = 3) goes under its own heading and the other three go under the F/B/G heading,
        // all at stage 2.
        Datum* tank = Kv(T + " Tank", t == 3 ? lpg : water, {}, 2);
        Rvc("tkTank Level", instance, tank, {1})->SetTitle(T + " Tank Level", false);
        Rvc("tkTank Abs Lvl", instance, tank, {1})->SetTitle(T + " Tank Abs Level", false);
        Kv(T + " Current ADC Counts", tank, {1});
        Kv(T + " Empty ADC Counts", tank, {1});
        if (t == 3) {
            Kv("LPG Tank Instance", tank, {1});
            for (const char* tail : {" Full ADC Counts", " 25% ADC Counts", " 50% ADC Counts",
                                     " 75% ADC Counts", " Sensor Type"}) {
                Kv(T + tail, tank, {1});
            }
            Command(T + " Sensor = 0-90 Ohm", kTargetProprietary, {0x12, 0x04, 0x03, 0xFC}, tank,
                    {1});
            Command(T + " Sensor = 35-240 Ohm", kTargetProprietary, {0x12, 0x04, 0x03, 0xFD}, tank,
                    {1});
            Command(T + " Calibrate Empty", kTankCalibration, {0x03, 0x00, 0x64}, tank, {1});
            Command(T + " Calibrate Full", kTankCalibration, {0x03, 0x64, 0x64}, tank, {1});
        }
        Rvc("tkTank Size", instance, tank, {1})->SetTitle(T + " Tank Size", false);
        Datum* gallons = KvAt("Tank Size Gallons", instance, tank, {1});
        gallons->SetTitle(T + " Tank Size Gallons", false);
        gallons->SetClonePlan(nullptr);
        // LPG stops here, so it has no precision row, empty-point calibration or R adjustment row.
        if (t == 3) {
            continue;
        }
        Rvc("tkTank Precision", instance, tank, {1})->SetTitle(T + " Tank Precision", false);
        // Byte 0 carries the tank number, just as the LPG calibrate commands above carry 0x03
        // there.
        Command("Calibrate Empty Point", kTankCalibration, {t, 0x00, 0x64}, tank, {1});
        Heading("Calibrate only on Empty Tank", tank, {1});
        Kv(T + " Sensor R Adjustment", tank, {1})->SetClonePlan(nullptr);
    }
}

}  // namespace qx::caldrin
