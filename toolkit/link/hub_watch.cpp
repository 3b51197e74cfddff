#include "toolkit/link/hub_watch.h"

#include "rvc/mailslot_protocol.h"

namespace qx::toolkit {

bool HubWatch::Wrote(qx::platform::SlotError result) {
    if (result == qx::platform::SlotError::ReaderGone) {
        gone_.store(true);
    }
    return result == qx::platform::SlotError::None;
}

bool HubWatch::LookNow() {
    if (gone_.load()) {
        return true;
    }
    qx::platform::SlotError error = qx::platform::SlotError::None;
    const auto probe = qx::platform::MailslotWriter::Open(mailslot::kServerSlotName, &error);
    if (probe == nullptr) {
        if (error == qx::platform::SlotError::NotFound) {
            gone_.store(true);
        }
        return gone_.load();
    }
    const std::optional<int> listener = probe->ReaderProcess();
    if (hub_process_ && listener && *listener != *hub_process_) {
        gone_.store(true);
    }
    return gone_.load();
}

}  // namespace qx::toolkit
