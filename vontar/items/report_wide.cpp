// Items of 16 and 32 bits.
#include <string>
#include <utility>

#include "vontar/items/report_item.h"

namespace qx::vontar {

std::string ReportWide::RowText() {
    // Recorded here, so that an unchanged value stops counting as changed
    // once shown.
    shown_ = current_;
    return MarkedRow(ValueText());
}

BuildResult ReportWide::PlaceRaw(std::uint32_t raw, CommandFrame& frame) const {
    CommandFrame built;
    if (ReportField::PlaceRaw(raw, built) != BuildResult::kBuilt) {
        return BuildResult::kNone;
    }
    if (commandSpec_.find("AGS") != std::string::npos) {
        built.data[1] &= 0xFC;
    }
    frame = std::move(built);
    return BuildResult::kBuilt;
}

void ReportWide::Configure() {
    if (!ConfigureAllowed()) {
        return;
    }
    ChangeSettingTexts texts = NumberBoxTexts();
    if (!AskForValue(texts)) {
        return;
    }
    RequestTypedChange(texts.newValue);
}

}  // namespace qx::vontar
