// What every feature dialog's logic reaches: the module state, the frame
// sender, the lock codes and the main window's log.
#pragma once

#include <functional>
#include <string>

#include "brisel/core/field_rules.h"
#include "brisel/core/frames.h"
#include "brisel/core/module_state.h"

namespace brisel {

struct DialogContext {
    ModuleState& state;
    FrameSender& sender;
    const LockCodes& codes;
    std::function<void(const std::string&)> log;
    const std::string& componentId;

    void Send(const SentFrame& frame) const { sender.Send(frame); }
    void SendLong(const SentMessage& message) const { sender.SendLong(message); }
    void SendUnlock() const { sender.Send(codes.UnlockFrame()); }

    // A stepper steps from what the module reported; before that it sends
    // nothing and says so.
    template <class T>
    bool Received(const Field<T>& field, const char* what) const {
        if (!field.received) {
            log(std::string(what) + ": value not yet read");
        }
        return field.received;
    }
};

}  // namespace brisel
