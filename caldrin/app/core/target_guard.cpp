/*
 * Refuses hub frames that, with no target selected, would reach every node: only send-from-address
 * messages whose DGN is in kRecordDgnBits with destination 0xFF are blocked, and each distinct
 * refused frame is logged once under the mutex.
 */
#include "caldrin/app/core/target_guard.h"

#include <algorithm>
#include <cstdio>

#include "hub/rvc/mailslot_protocol.h"
#include "toolkit/link/target_record.h"
#include "toolkit/link/tool_globals.h"

namespace caldrin {

bool TargetGuard::HasTarget() const {
    return target_.address != 0xFF;
}

bool TargetGuard::Allow(std::span<const std::uint8_t> message) {
    if (HasTarget() || message.size() < mailslot::kSendFromAddressHeader ||
        message[0] != mailslot::kSendFromAddress) {
        return true;
    }
    // Takes the 17-bit DGN from the little-endian word at byte 2; for example, 0x0EFFF splits into
    // destination 0xFF and group 0x0EF00.
    const std::uint32_t dgn = mailslot::GetLe32(message.data() + 2) & 0x1FFFFu;
    const bool addressed =
        (dgn & 0xFFu) == 0xFF && std::find(kRecordDgnBits.begin(), kRecordDgnBits.end(),
                                           dgn & 0x1FF00u) != kRecordDgnBits.end();
    if (!addressed) {
        return true;
    }
    std::lock_guard lock(mutex_);
    // The set is keyed on the whole frame, so a retried identical frame adds no new log line.
    if (logged_.emplace(message.begin(), message.end()).second) {
        char line[120];
        std::snprintf(line, sizeof line,
                      "No target device is selected: the frame on DGN %05X was not sent.",
                      static_cast<unsigned>(dgn));
        Globals().Log(line);
    }
    return false;
}

}  // namespace caldrin
