// Items without a value that send one frame when configured.
#include "vontar/items/report_item.h"

#include <algorithm>
#include <utility>

#include "platform/clock.h"
#include "rvc/date_time_frame.h"

namespace qx::vontar {

// Every valueless item has no format and no command spec, the same fixed monitor spec and a
// command length of 8.
ReportValueless::ReportValueless(VontarContext& context, std::string name)
    : ReportItem(context, std::move(name), "", "", "00000:00:00 [B1]", 8) {}

ReportAction::ReportAction(VontarContext& context, std::string name, std::uint32_t commandDgn,
                           std::array<std::uint8_t, 8> data)
    : ReportValueless(context, std::move(name)) {
    commandDgn_ = commandDgn;
    std::copy(data.begin(), data.end(), commandData_.begin());
}

// Nothing is sent without a target; otherwise the eight stored data bytes go under the stored DGN.
void ReportAction::Configure() {
    if (!context_.HasTarget()) {
        return;
    }
    CommandFrame frame;
    frame.dgn = commandDgn_;
    frame.data.assign(commandData_.begin(), commandData_.begin() + 8);
    WriteFrame(frame);
}

void ReportSetClock::Configure() {
    CommandFrame frame;
    // The DGN and the data come from rvc::DateTimeFrame for the current wall-clock second, not
    // from the item's specs.
    const auto clock = qx::rvc::DateTimeFrame::AtWallSecond(context_.clock->WallSeconds());
    frame.dgn = qx::rvc::DateTimeFrame::kDgn;
    frame.data.assign(clock.data.begin(), clock.data.end());
    WriteFrame(frame);
}

}  // namespace qx::vontar
