// "Generator Type", the house predictors and "Inputs".
#include "caldrin/core/settings_list.h"

namespace qx::caldrin {

using qx::toolkit::Datum;

// Builds three sections: the generator type switch at top level with its run time and genset rows,
// the house predictors, and the twelve inputs with the hardcoded IO row.
void SettingsList::BuildGeneratorHousePredictorsInputs() {
    Datum* generator = Place(Switch("Generator Type"), nullptr, {});
    // Each generator child is added twice, under link 2 and under link 3.
    const Links started = {2, 3};
    Datum* run_time = Kv("Generator Run Time", generator, started);
    // Like the clock rows, the run time is left out of cloning and exempt from activity.
    run_time->SetClonePlan(nullptr);
    run_time->SetActivityExempt(1);
    Kv("Generator Run Time Source", generator, started);
    for (const char* gn :
         {"gnGenset Type", "gnGen Pre Crank", "gnGen Max Crank", "gnGen Stop Time"}) {
        Rvc(gn, {}, generator, started);
    }

    // This is a fresh lookup of the predictor row, separate from the switch row made in Executive
    // Settings, and it becomes a top-level parent with a new title.
    Datum* house = Kv("DC Load Power Predictor", nullptr);
    house->SetTitle("House Predictors", false);
    house->SetClonePlan(nullptr);
    Heading("--------LPG Predictor---------", house, {1});
    for (const char* name :
         {"Water Heater Usage Predicted Duty Cycle", "Kitchen Usage Predicted Duty Cycle",
          "Furnace Consumption Estimate", "Water Heater Consumption Estimate",
          "Kitchen Consumption Estimate", "LPG Time Remaining"}) {
        Kv(name, house, {1});
    }

    Datum* inputs = Heading("Inputs", nullptr);
    for (int n = 1; n <= 12; ++n) {
        Datum* owner = Kv(Numbered("Input Owner %02d", n), inputs, {}, 1);
        Kv(Numbered("Input Status %02d", n), owner, {255});
        Kv(Numbered("Input Logic %02d", n), owner, {255});
    }
    // The row is kept in hardcoded_io_. The three headings that follow spell out one note across
    // lines.
    hardcoded_io_ = Kv("Hardcoded IO", inputs, {}, 2);
    Heading("Hardcoded IO forces Input 02", inputs);
    Heading("to Gen Switch and Input 08", inputs);
    Heading("to Gen Running", inputs);
}

}  // namespace qx::caldrin
