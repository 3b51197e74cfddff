// "Load Shedding": the live status of each load, the load-management and
// battery-saver settings, and one settings group per load.
#include "caldrin/core/settings_list.h"

using namespace qx::toolkit;

namespace qx::caldrin {
namespace {

// Load n's status block applies while the load count reads n to 15.
SettingsList::Links LoadValueSet(int n) {
    // Collects n through 15 in rising order. LoadValueSet(3) gives the thirteen values 3 to 15 and
    // LoadValueSet(15) gives just {15}, so higher-numbered loads carry fewer link values.
    SettingsList::Links values;
    for (int v = n; v <= 15; ++v) {
        values.push_back(static_cast<std::uint8_t>(v));
    }
    return values;
}

}  // namespace

void SettingsList::BuildLoadShedding() {
    // The feature switch is placed as a top-level row first. Every row below hangs either under it
    // or under a row made here.
    Datum* shedding = Place(Switch("Load Shedding"), nullptr, {});
    // The live status rows hang under "Load Status", which takes link {1} under the switch. The
    // five rows that follow carry no links of their own.
    Datum* status = Kv("Load Status", shedding, {1});
    for (const char* name : {"Load Shedding Active", "Gen Settling Active", "Charger 1 Derated",
                             "Charger 2 Derated", "Current Capacity"}) {
        Kv(name, status);
    }
    // A heading of blank text spaces the five summary rows from the per-load blocks. The same
    // blank heading closes each load's block below.
    Heading("        ", status);
    for (int n = 1; n <= 15; ++n) {
        const Links set = LoadValueSet(n);
        // A one-byte instance pattern holding the load number, so the Mode and Status lookups
        // below are made for load n's instance byte.
        const InstancePattern instance = {Fixed(static_cast<std::uint8_t>(n))};
        // Read-only copies: the default setter has no plan, so they are
        // neither edited nor cloned.
        for (const char* format : {"Ld %02d Load Type", "Ld %02d Load Instance", "Ld %02d Leg"}) {
            Kv(Numbered(format, n), status, set)->SetSetter(nullptr);
        }
        KvAt(Numbered("Ld %02d Mode", n), instance, status, set)->SetSetter(nullptr);
        KvAt(Numbered("Ld %02d Status", n), instance, status, set)->SetSetter(nullptr);
        Heading("        ", status, set);
    }

    Kv("Load Count", shedding, {1}, 2);
    Kv("Load Shedding Type", shedding, {1});
    Kv("Charger Model", shedding, {1});
    Datum* phase = Kv("Phase Detection", shedding, {1});
    Kv("Manual Phase Assumed", phase, {1});
    for (const char* name : {"ATS Instance Mode",
                             "Load Restore Interval",
                             "Gen Settling Initial",
                             "Gen Settling Interval",
                             "Genset Capacity",
                             "Charger 1 Leg",
                             "Charger 2 Leg",
                             "Charger 1 Shedding",
                             "Charger 2 Shedding",
                             "Load Shed Interval",
                             "ParkBrake AutoDoorLock",
                             "Voltage Shed Threshold",
                             "Voltage Restore Threshold",
                             "Block Heater RPM Check",
                             "Genset Phase Override",
                             "Load Shed Enabled",
                             "Genset Settling",
                             "AC Voltage Shedding",
                             "Single Phase Capacity",
                             "Dual Phase Capacity",
                             "Ext. Single Phase Cap"}) {
        Kv(name, shedding, {1});
    }
    // The three settle commands share one frame and differ only in byte 5, which takes the paired
    // code. Bytes 0 and 1 are 0x0D and 0x0A for all three.
    const std::pair<const char*, int> settle[] = {{"Start Compressor Settling", 0xFD},
                                                  {"Start Fan Settling", 0xF7},
                                                  {"Settle All Loads", 0xDF}};
    for (const auto& [name, code] : settle) {
        Command(name, kTargetProprietary, {0x0D, 0x0A, 0xFF, 0xFF, 0xFF, code, 0xFF, 0xFF},
                shedding, {1});
    }
    for (const char* name :
         {"Ext. Dual Phase Cap", "Batt Saver Shed Thrshld", "Batt Saver Restore Thrd",
          "Batt Saver Time Under", "Batt Saver Status"}) {
        Kv(name, shedding, {1});
    }

    // These are the editable groups: one heading per load with link {1}, its rows unconditional
    // inside it. The read-only copies above instead carry the load's whole link set.
    for (int n = 1; n <= 15; ++n) {
        Datum* load = Heading(Numbered("Load %02d Settings", n), shedding, {1});
        for (const char* format :
             {"Ld %02d Headroom", "Ld %02d Leg", "Ld %02d No Power Dflt", "Ld %02d Eng Run Dflt",
              "Ld %02d Off Dwell", "Ld %02d On Dwell", "Ld %02d Load Type", "Ld %02d Load Instance",
              "Ld %02d Priority"}) {
            Kv(Numbered(format, n), load);
        }
        const InstancePattern instance = {Fixed(static_cast<std::uint8_t>(n))};
        KvAt(Numbered("Ld %02d Mode", n), instance, load);
        // Unlike the read-only status copy above, this row keeps its setter; only its clone plan
        // is cleared.
        KvAt(Numbered("Ld %02d Status", n), instance, load)->SetClonePlan(nullptr);
    }
}

}  // namespace qx::caldrin
