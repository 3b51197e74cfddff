// Items without a value that send one frame when configured.
#include "vontar/items/report_item.h"

#include <algorithm>
#include <ctime>

#include "platform/clock.h"

namespace vontar {

ReportAction::ReportAction(VontarContext& context, std::string name, std::uint32_t commandDgn,
                           std::array<std::uint8_t, 8> data)
    : ReportItem(context, std::move(name), "", "", "00000:00:00 [B1]", 8) {
    commandDgn_ = commandDgn;
    std::copy(data.begin(), data.end(), commandData_.begin());
}

void ReportAction::Configure() {
    if (!context_.HasTarget()) {
        return;
    }
    CommandFrame frame;
    frame.dgn = commandDgn_;
    frame.data.assign(commandData_.begin(), commandData_.begin() + 8);
    WriteFrame(frame);
}

ReportSetClock::ReportSetClock(VontarContext& context, std::string name)
    : ReportItem(context, std::move(name), "", "", "00000:00:00 [B1]", 8) {}

void ReportSetClock::Configure() {
    CommandFrame frame;
    frame.dgn = 0x1FFFE;
    frame.data = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    std::tm local{};
    bool known = false;
    if (context_.clock != nullptr) {
        std::time_t now = static_cast<std::time_t>(context_.clock->WallSeconds());
        known = localtime_r(&now, &local) != nullptr;
    }
    if (known) {
        frame.data[0] = static_cast<std::uint8_t>(local.tm_year % 100);
        frame.data[1] = static_cast<std::uint8_t>(local.tm_mon + 1);
        frame.data[2] = static_cast<std::uint8_t>(local.tm_mday);
        frame.data[3] = static_cast<std::uint8_t>(local.tm_wday + 1);
        frame.data[4] = static_cast<std::uint8_t>(local.tm_hour);
        frame.data[5] = static_cast<std::uint8_t>(local.tm_min);
        frame.data[6] = static_cast<std::uint8_t>(local.tm_sec);
    }
    WriteFrame(frame);
}

}  // namespace vontar
