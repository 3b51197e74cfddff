// "Alarms", "AutoFill" and the generator demand status under "Auto GenStart".
#include "caldrin/core/settings_list.h"
#include "caldrin/kv2200/kv2200_dictionary.h"
#include "toolkit/model/setter.h"

using namespace qx::toolkit;

namespace qx::caldrin {

// Builds one enable row per catalogue alarm with its detail rows and acknowledge command. It then
// builds the AutoFill section and the Auto GenStart status, each hung at top level under its
// switch row recorded by BuildExecutiveSettings.
void SettingsList::BuildAlarmsAutoFillStatus() {
    Datum* alarms = Heading("Alarms", nullptr);
    const AlarmCatalog& catalog = KV2200AlarmCatalog();
    for (int n = 0; n < static_cast<int>(catalog.Size()); ++n) {
        const AlarmDefinition& alarm = catalog.At(static_cast<std::size_t>(n));
        // n counts from 0, so the first alarm's rows are named "Alarm 00 ...". The enable row gets
        // stage 2, and every child shows under its link 1.
        Datum* enable = Kv(alarm.text, alarms, {}, 2);
        for (const char* format : {"Alarm %02d Ready", "Alarm %02d Automatic Reset",
                                   "Alarm %02d Triggered", "Alarm %02d Elapsed Time"}) {
            Kv(Numbered(format, n), enable, {1});
        }
        // Only alarms 0 to 24 get a data instance row, and all of them except 21 get a trigger
        // value. From 25 up, only alarm 28 has a trigger value.
        if (n < 25) {
            if (n != 21) {
                Kv(Numbered("Alarm %02d Trigger Value", n), enable, {1});
            }
            Kv(Numbered("Alarm %02d Data Instance", n), enable, {1});
        } else if (n == 28) {
            Kv(Numbered("Alarm %02d Trigger Value", n), enable, {1});
        }
        // The acknowledge frame carries the alarm's code byte, its group byte, then 0xDF.
        Command(Numbered("Alarm %02d Acknowledge", n), 0x1FE9E,
                {alarm.CodeByte(), alarm.GroupByte(), 0xDF}, enable, {1});
    }

    // The AutoFill switch row, already placed under Executive Settings, is placed again at top
    // level as the parent of this section.
    Datum* fill = Place(Switch("AutoFill"), nullptr, {});
    for (const char* name :
         {"Autofill Level Cutoff", "Autofill RunAfter Time", "Autofill Timeout",
          "Autofill Start Level", "WP On Cancels Fill", "WP Bypass Disables Fill",
          "Disable WP During Fill", "Check Water Pressure", "Extended Run-After Time",
          "Valve Implementation", "Valve Instance", "wfFill Op Status"}) {
        Kv(name, fill, {1});
    }
    Command("Start Fill", 0x1FFB0, {0xFD}, fill, {1});
    Command("Stop Fill", 0x1FFB0, {0xFC}, fill, {1});

    Datum* ags = Place(Switch("Auto GenStart"), nullptr, {});
    Datum* status = Heading("Status", ags, {1});
    for (const char* name :
         {"gdGenerator Demand", "gdInternal Demand", "gdNetwork Demand", "gdExternal Activity",
          "gdManual Override", "gdIn Quiet Time", "gdQT Override", "gdGenerator Lock",
          "gdQuiet Time Begin", "gdQuiet Time End"}) {
        Datum* item = Rvc(name, {}, status);
        const std::string n = name;
        // Only these two status rows are writable. QT Override is byte 0 bit 2 and Generator Lock
        // is byte 1 bit 0 of a 0x1FEFF frame with no fixed bytes. Both also lose their clone plan.
        if (n == "gdQT Override" || n == "gdGenerator Lock") {
            const int byte = n == "gdQT Override" ? 0 : 1;
            const int bit = n == "gdQT Override" ? 2 : 0;
            item->SetSetter(Own<SetFlag>(byte, bit, Plan(0x1FEFF, {})));
            item->SetClonePlan(nullptr);
        }
    }
    Command("Clear External Act", 0x1FEFF, {0xDF}, status);
    Command("Set External Act", 0x1FEFF, {0xFF, 0xF7}, status);
}

}  // namespace qx::caldrin
