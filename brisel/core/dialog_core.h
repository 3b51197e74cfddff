// What every feature dialog's logic reaches: the module state, the frame
// sender, the lock codes and the main window's log.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "brisel/core/field_rules.h"
#include "brisel/core/frames.h"
#include "brisel/core/module_state.h"
#include "platform/clock.h"
#include "platform/message_notifier.h"

namespace qx::brisel {

struct DialogContext {
    ModuleState& state;
    FrameSender& sender;
    const LockCodes& codes;
    std::function<void(const std::string&)> log;
    const std::string& componentId;
    // Where a dialog's message boxes go (the main window's; null: Qt's own).
    platform::MessageNotifier* boxes = nullptr;
    // Whether the module's values are current (the session's word; null:
    // always). While not, a dialog offers nothing that sends on them.
    std::function<bool()> current = nullptr;
    // The clock the dialogs' polls and waits run on (null: the system's).
    const qx::platform::Clock* clock = nullptr;

    bool ValuesCurrent() const { return !current || current(); }
    const qx::platform::Clock& TheClock() const {
        return clock != nullptr ? *clock : qx::platform::SystemClock::Instance();
    }

    void Send(const SentFrame& frame) const { sender.Send(frame); }
    void SendLong(const SentMessage& message) const { sender.SendLong(message); }
    void SendUnlock() const { sender.Send(codes.UnlockFrame()); }

    // A stepper steps from what the module reported; before that it sends
    // nothing and says so. Once it has, the setting it is about to send is
    // named, for a refusal or a change the module does not take.
    template <class T>
    bool Received(const ModuleValue<T>& field, const char* what) const {
        if (field.noValue()) {
            log(std::string(what) + ": the KV-214 reports " +
                (field.error ? "an error" : "no data") + " for it: nothing is sent");
            return false;
        }
        if (!field.received()) {
            log(std::string(what) + ": value not yet read");
            return false;
        }
        Naming(field, what);
        return true;
    }

    // What every stepper steps from: the field's base (ModuleValue::Base),
    // once Received allows it (which names the setting); else nothing.
    template <class T>
    std::optional<T> StepBase(const ModuleValue<T>& field, const char* what) const {
        if (!Received(field, what)) {
            return std::nullopt;
        }
        return field.Base();
    }

    // Names the setting about to be sent, whether or not it was read.
    template <class T>
    void Naming(const ModuleValue<T>& field, const std::string& what) const {
        // The fields live in the program's module state, which is not const.
        auto& live = const_cast<ModuleValue<T>&>(field);
        const std::uint32_t reports = field.reports;
        ChangeNote note;
        note.name = what;
        note.reports = [&live] { return live.reports; };
        note.restore = [&live, reports] {
            // Unless the module has reported it since.
            if (live.reports == reports) {
                live.ShowReported();
            }
        };
        sender.Note(std::move(note));
    }

    // The value asked for, as text alone: a refusal names it, and what the
    // module reports next is judged elsewhere (a Features series).
    void Describing(std::string value) const { sender.NoteValue(std::move(value), {}, {}); }

    // The value that the setting named by Received is asked to take, and
    // how it reads.
    template <class T, class Text>
    void Asking(const ModuleValue<T>& field, T next, Text text) const {
        sender.NoteValue(
            std::string(text(next)), [&field, next] { return field.value == next; },
            [&field, text] { return std::string(text(field.value)); });
    }
};

}  // namespace qx::brisel
