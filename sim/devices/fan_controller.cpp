/*
 * The fan controller holds its fan mode, heater flag, name, supply voltage, fault flag and
 * per-instance run times, read and set through the model's lock. Page builds one proprietary page,
 * ReportPage sends it to the tool's address and ReportRunTime broadcasts one instance's minutes.
 * OnModelTick sends every page and run time when the schedule is due or a report is pending.
 * OnCommand applies setting commands and reports the changed page or run time at once.
 * RestoreDefaults resets only mode, heater and name, so run times, fault and the keep-alive count
 * survive it.
 */
#include "sim/devices/fan_controller.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "sim/devices/catalogue.h"

namespace qx::sim {

namespace {}  // namespace

FanController::FanController(std::uint8_t address) : DeviceModel(address, kProductId) {
    SetRefusalCode(std::nullopt);
    // The member initialiser leaves the name all zero; RestoreDefaults writes the default name
    // into it.
    RestoreDefaults();
}

FanController::~FanController() {
    DetachFromSegment();
}

void FanController::RestoreDefaults() {
    fanMode_ = 1;
    heater_ = 0;
    name_.fill(0);
    // At most six bytes are copied; the six-character default fills the array, leaving no zero
    // terminator.
    std::memcpy(name_.data(), kDefaultName, std::min<std::size_t>(6, std::strlen(kDefaultName)));
}

std::uint8_t FanController::fanMode() const {
    auto lock = Lock();
    return fanMode_;
}

std::uint8_t FanController::heater() const {
    auto lock = Lock();
    return heater_;
}

std::string FanController::unitName() const {
    auto lock = Lock();
    std::string name;
    // The name ends at the first zero byte or after six bytes, so "AB" followed by zeros reads
    // back as "AB".
    for (std::uint8_t c : name_) {
        if (c == 0) {
            break;
        }
        name.push_back(static_cast<char>(c));
    }
    return name;
}

int FanController::runTime(std::uint8_t instance) const {
    auto lock = Lock();
    const auto it = runTimes_.find(instance);
    return it == runTimes_.end() ? -1 : it->second;
}

unsigned FanController::keepAlives() const {
    auto lock = Lock();
    return keepAlives_;
}

void FanController::SetFault(bool fault) {
    auto lock = Lock();
    fault_ = fault;
}

void FanController::SetRunTime(std::uint8_t instance, std::uint16_t minutes) {
    auto lock = Lock();
    runTimes_[instance] = minutes;
}

void FanController::SetFanMode(std::uint8_t mode) {
    auto lock = Lock();
    fanMode_ = mode;
}

std::array<std::uint8_t, 8> FanController::Page(std::uint8_t code) const {
    auto lock = Lock();
    std::array<std::uint8_t, 8> data;
    // Bytes that a page does not use stay 0xFF, meaning "no data".
    data.fill(0xFF);
    data[0] = code;
    switch (code) {
        case 0x81:
            data[1] = voltage_;
            // Faulted, byte 2 is 0x3F | 0x40 = 0x7F; otherwise it is 0x3F.
            data[2] = static_cast<std::uint8_t>(0x3F | (fault_ ? 0x40 : 0x00));
            break;
        case 0x82:
            data[1] = fanMode_;
            break;
        case 0x83:
            // The heater flag sits in the low two bits with the rest set: heater 1 gives 0xFD.
            data[1] = static_cast<std::uint8_t>(0xFC | heater_);
            break;
        case 0x85:
            // The name fills bytes 2 to 7; byte 1 stays 0xFF.
            std::copy(name_.begin(), name_.end(), data.begin() + 2);
            break;
        default:
            break;
    }
    return data;
}

void FanController::ReportPage(std::uint8_t code, std::uint64_t nowMs) {
    const auto data = Page(code);
    SendTo(kToolAddress, kProprietary, std::vector<std::uint8_t>(data.begin(), data.end()), nowMs);
}

void FanController::ReportRunTime(std::uint8_t instance, std::uint64_t nowMs) {
    const std::uint16_t minutes = runTimes_.at(instance);
    // Minutes go out low byte first: 120 gives 0x78 then 0x00.
    Broadcast(kRunTimeStatus,
              {instance, static_cast<std::uint8_t>(minutes),
               static_cast<std::uint8_t>(minutes >> 8), 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
              nowMs);
}

void FanController::ReportAll(std::uint64_t nowMs) {
    for (std::uint8_t code : std::to_array<std::uint8_t>({0x81, 0x82, 0x83, 0x85})) {
        ReportPage(code, nowMs);
    }
    for (const auto& [instance, minutes] : runTimes_) {
        ReportRunTime(instance, nowMs);
    }
}

void FanController::OnModelTick(std::uint64_t nowMs) {
    const bool due = reports_.Due(nowMs);
    // reportNow_ starts true, so the first tick reports even before a period has passed.
    if (!due && !reportNow_) {
        return;
    }
    reportNow_ = false;
    ReportAll(nowMs);
}

bool FanController::IsWrite(const Message& message) const {
    if (message.dgn == kRunTimeCommand) {
        return true;
    }
    const std::uint8_t code = ByteAt(message.data, 0);
    // Run-time writes count wherever they are addressed; of the proprietary codes only 0x02 to
    // 0x06 sent to this address count, so the 0x80 keep-alive does not.
    return message.dgn == kProprietary && message.destination == address() && code >= 0x02 &&
           code <= 0x06;
}

void FanController::OnCommand(const Message& message, std::uint64_t nowMs) {
    const bool toMe = message.destination == address();
    const auto& d = message.data;
    if (message.dgn == kReset && toMe && ByteAt(d, 0) == 0xFD) {
        DeviceModel::Reboot(kRebootOffMs);
        reportNow_ = true;  // reports again as soon as it is back
        return;
    }
    if (message.dgn == kRunTimeCommand) {
        const auto it = runTimes_.find(ByteAt(d, 0));
        // Low byte first; 0xFFFF means "no data", and unknown instances are dropped without a
        // report.
        const std::uint16_t minutes =
            static_cast<std::uint16_t>(ByteAt(d, 1) | (ByteAt(d, 2) << 8));
        if (it != runTimes_.end() && minutes != 0xFFFF) {
            it->second = minutes;
            ReportRunTime(it->first, nowMs);
        }
        return;
    }
    if (message.dgn != kProprietary || !toMe) {
        return;
    }
    switch (ByteAt(d, 0)) {
        case 0x02:
            // A mode above 2 is dropped, and the old mode goes on being reported.
            if (ByteAt(d, 1) <= 2) {
                fanMode_ = ByteAt(d, 1);
                ReportPage(0x82, nowMs);
            }
            break;
        case 0x03:
            // The flag is the low two bits; the others are left at 1.
            if ((ByteAt(d, 1) & 0x03) <= 1) {
                heater_ = ByteAt(d, 1) & 0x03;
                ReportPage(0x83, nowMs);
            }
            break;
        case 0x05:
            for (std::size_t i = 0; i < name_.size(); ++i) {
                // A short message pads the name with zeros: five data bytes give a three-character
                // name.
                name_[i] = i + 2 < d.size() ? d[i + 2] : 0;
            }
            ReportPage(0x85, nowMs);
            break;
        case 0x06:
            if (ByteAt(d, 1) == 0x01) {
                RestoreDefaults();
                ReportAll(nowMs);
            }
            break;
        case 0x80:
            // Keep-alives are only counted; nothing is sent back.
            ++keepAlives_;
            break;
        default:
            break;
    }
}

}  // namespace qx::sim

namespace qx::sim {

QX_SIM_DEVICE(fan, qx::sim::FanController::kAddress,
              "a fan controller described by a definition file (fan mode, heater, run time, name)",
              [](std::uint8_t address) {
                  return std::make_unique<qx::sim::FanController>(address);
              })

}  // namespace qx::sim
