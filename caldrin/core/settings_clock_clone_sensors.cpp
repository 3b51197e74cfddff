// "Clock", "Cloning Record", "DC Current Sensors" and "DC Disconnect".
#include "caldrin/core/settings_list.h"

using namespace qx::toolkit;

namespace qx::caldrin {

// Builds four sections: the clock rows with a sync command, the record of the last clone, three
// current sensors with calibration commands, and the DC disconnect status.
void SettingsList::BuildClockCloneSensorsDisconnect() {
    Datum* clock = Place(Switch("Clock"), nullptr, {});
    const std::pair<const char*, const char*> fields[] = {
        {"dtHour", "Hour (0-23)"},   {"dtMinute", "Minute (0-59)"}, {"dtSecond", "Second (0-59)"},
        {"dtMonth", "Month (1-12)"}, {"dtDay", "Day (1-31)"},       {"dtYear", "Year (0-250)"},
        {"dtDow", "Day of Week"},    {"dtTimeZone", "Time Zone"}};
    for (const auto& [name, title] : fields) {
        // Clock rows come from the main dictionary and show under link 1 of the Clock switch. Each
        // one takes the readable title from the table in place of its dictionary name.
        Datum* item = Rvc(name, {}, clock, {1});
        item->SetTitle(title, false);
        item->SetClonePlan(nullptr);
        // The seconds ticking over are no change worth counting.
        item->SetActivityExempt(1);
    }
    Kv("Time Zone Handling", clock, {1});
    // clock_rows counts only the sync row. That row is kept and placed directly, so unlike Kv it
    // gets no dictionary lookup and no parser registration.
    ++counts_.clock_rows;
    Place(Keep(std::make_unique<ClockSyncRow>("Synchronize Clock to PC")), clock, {1});

    Datum* record = Heading("Cloning Record", nullptr);
    Heading("------Info on Last Clone------", record);
    Datum* name = Kv("Clone File Name", record);
    Datum* date = Kv("Clone Date", record);
    date->SetTitle("Clone Date  (MM/DD/YY)", false);
    Datum* time = Kv("Clone Time", record);
    time->SetTitle("Clone Time  (HH:MM)", false);
    // The three clone record rows are not cloned themselves, and their changes are exempt from
    // activity.
    for (Datum* item : {name, date, time}) {
        item->SetClonePlan(nullptr);
        item->SetActivityExempt(1);
    }
    // The list is told which rows hold the last clone's name, date and time.
    s_.list->SetCloneNameItem(name);
    s_.list->SetCloneDateItem(date);
    s_.list->SetCloneTimeItem(time);

    Datum* sensors = Heading("DC Current Sensors", nullptr);
    for (int n = 1; n <= 3; ++n) {
        Datum* sensor = Kv(Numbered("DC Current Sensor %d", n), sensors);
        // The row is looked up under the voltage sensor name but titled as a current sensor row.
        // Every sensor child links on value 5.
        Kv(Numbered("Voltage Sensor %d Instance", n), sensor, {5})
            ->SetTitle(Numbered("DC Curr Sensor %d Instance", n), false);
        for (const char* format :
             {"DC Curr Sensor %d Type", "DC Curr Sensor %d Direction", "DC Curr Sensor %d Priority",
              "DC Curr Sensor %d 0A Counts", "DC Curr Sensor %d Counts"}) {
            Kv(Numbered(format, n), sensor, {5});
        }
        // The sensor index is zero-based, so calibrating sensor 3 sends 1F 04 02 FF FF 00 7D.
        Command(Numbered("Calibrate Sensor %d at 0A", n), kTargetProprietary,
                {0x1F, 0x04, n - 1, 0xFF, 0xFF, 0x00, 0x7D}, sensor, {5});
    }

    Datum* disconnect = Place(Switch("DC Disconnect"), nullptr, {});
    for (const char* dd : {"ddCircuit Sts", "ddLast Command", "ddBypass Detected"}) {
        // Each disconnect row matches only instance 1.
        Rvc(dd, {Fixed(1)}, disconnect, {1});
    }
}

}  // namespace qx::caldrin
