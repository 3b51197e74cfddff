// The framework globals: the one record through which every part of a
// framework tool reaches the hub connection, the master parser, the device
// records, the defaults and the window interfaces. One instance is current
// at a time; the tool application makes it at start-up and tears it down in
// reverse order after its threads are joined, and each test can make a
// fresh one.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/message_notifier.h"
#include "toolkit/framework/gui_poster.h"
#include "toolkit/link/module_session.h"

namespace qx::values {
class SharedValueMakers;
class ValueMaker;
}  // namespace qx::values

namespace qx::toolkit {

class HubConnection;
class QXMasterParser;
class MessageSender;
class TargetRecord;
class Specifier;
class Setter;
class DatumSender;

struct ToolGlobals {
    // The model lock: held by the framework worker for each tick and each
    // record, and by the window thread for each operation on data items,
    // parsers, the scheduler or the request list. Never held across a
    // dialog, a message box or a sleep. Recursive, so a model operation may
    // call another.
    std::recursive_mutex model_mutex;

    // Set when the program is asked to stop (a stop signal): waits end,
    // questions are answered as Cancel, and the windows close.
    std::atomic<bool> stopping{false};

    // False while the hub or its adapter is gone (or a silence's cause is
    // not known yet): what the module does not take is not its fault, so
    // no send is counted, no write named as not taken, no clone stuck.
    // Set by the window's module session, read by the list and the clone.
    std::atomic<bool> module_blamable{true};
    // The link to the bus as the window's module session last saw it: how
    // often it was lost so far, and the loss while it lasts (kAdapter or
    // kHub; kNone otherwise). A loss ends every write and clone under way.
    std::atomic<std::uint64_t> link_losses{0};
    std::atomic<LinkLoss> link_loss{LinkLoss::kNone};

    // The framework's coarse clock, counted by the tick (about every 250 ms).
    std::atomic<std::int32_t> heartbeat{0};

    std::uint8_t target_address = 255;
    std::uint8_t default_address = 255;
    std::uint8_t own_address = 249;
    std::vector<std::string> command_words;

    // The no-target rule's state (see target_record.h): the program's
    // opt-out, the source filter held back from the hub while the rule
    // holds, what was already reported, and where the status shows (touched
    // on the window thread only).
    std::atomic<bool> broadcast_allowed{false};
    std::atomic<int> withheld_source_filter{-1};
    std::mutex no_target_mutex;
    std::set<std::uint32_t> no_target_reported;
    std::weak_ptr<TextView> target_status;

    // Window side; any may be null (nothing is shown).
    GuiPoster* poster = nullptr;
    LogSink* log = nullptr;
    qx::platform::MessageNotifier* notifier = nullptr;
    const qx::platform::Clock* clock = &qx::platform::SystemClock::Instance();

    // Framework objects, owned by the tool application.
    HubConnection* hub = nullptr;
    QXMasterParser* master_parser = nullptr;
    MessageSender* message_sender = nullptr;
    TargetRecord* target_record = nullptr;
    TargetRecord* broadcast_record = nullptr;
    Specifier* default_specifier = nullptr;
    Setter* default_setter = nullptr;
    values::SharedValueMakers* value_makers = nullptr;
    const values::ValueMaker* text_value_maker = nullptr;
    const values::ValueMaker* default_value_maker = nullptr;

    // Appends a line to the program log on the window thread.
    void Log(std::string line);
    // A message box on the window thread.
    void ShowMessage(qx::platform::OkBox box);
    // Runs `effect` on the window thread (dropped when no poster is set).
    void Post(std::function<void()> effect);
};

// The current globals. A default instance exists from the start, so code
// that runs before a tool makes its own still finds one.
ToolGlobals& Globals();

// Makes `globals` current for its lifetime and restores the previous ones.
class ScopedGlobals {
  public:
    explicit ScopedGlobals(ToolGlobals& globals);
    ~ScopedGlobals();
    ScopedGlobals(const ScopedGlobals&) = delete;
    ScopedGlobals& operator=(const ScopedGlobals&) = delete;

  private:
    ToolGlobals* previous_;
};

using ModelLock = std::unique_lock<std::recursive_mutex>;
inline ModelLock LockModel() {
    return ModelLock(Globals().model_mutex);
}

}  // namespace qx::toolkit
