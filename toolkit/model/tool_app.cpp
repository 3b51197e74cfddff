/*
 * Builds the framework globals for a tool program and tears them down again. InitInstance makes
 * the globals current through a ScopedGlobals and reads the target and default addresses from the
 * command line. It then creates, in order, the target and broadcast records, the default specifier
 * and setter, the value makers, the hub connection and the parsers, copying each object's raw
 * pointer into the globals while a unique_ptr member keeps ownership. Shutdown runs the other way:
 * it stops the sender, unregisters, waits with a time bound for the hub to close, stops the
 * worker, and clears each global pointer before freeing its object.
 */
#include "toolkit/model/tool_app.h"

#include <chrono>
#include <thread>

#include "toolkit/framework/command_line.h"
#include "toolkit/framework/target_record.h"
#include "toolkit/model/master_parser.h"
#include "toolkit/model/message_sender.h"
#include "toolkit/model/setter.h"
#include "toolkit/model/specifier.h"
#include "toolkit/values/shared_value_makers.h"

using namespace qx::values;

namespace qx::toolkit {

QXToolApp::QXToolApp() = default;

// Shutdown returns at once when hub_ is already null, so an earlier explicit call makes this one
// harmless.
QXToolApp::~QXToolApp() {
    Shutdown();
    scope_.reset();
}

int QXToolApp::InitInstance(std::string_view command_line, const Options& options) {
    scope_ = std::make_unique<ScopedGlobals>(globals_);
    globals_.poster = options.poster;
    globals_.log = options.log;
    globals_.notifier = options.notifier;
    // A null clock leaves whatever clock the globals already hold.
    if (options.clock != nullptr) {
        globals_.clock = options.clock;
    }
    globals_.heartbeat = 0;
    ToolCommandLine line = ReadToolCommandLine(command_line);
    globals_.command_words = std::move(line.words);
    globals_.target_address = line.target_address;
    globals_.default_address = line.default_address;
    globals_.own_address = kOwnAddress;

    target_record_ = std::make_unique<TargetRecord>(globals_.target_address);
    broadcast_record_ = std::make_unique<TargetRecord>(0xFF);
    globals_.target_record = target_record_.get();
    globals_.broadcast_record = broadcast_record_.get();

    default_specifier_ = std::make_unique<Specifier>(broadcast_record_.get());
    default_setter_ = std::make_unique<Setter>();
    globals_.default_specifier = default_specifier_.get();
    globals_.default_setter = default_setter_.get();

    value_makers_ = MakeSharedValueMakers();
    globals_.value_makers = value_makers_.get();
    globals_.text_value_maker = value_makers_->VmString36Char;
    globals_.default_value_maker = value_makers_->VmPlain;

    // The connection must exist before the parsers, because each parser is made with it.
    hub_ = std::make_unique<HubConnection>(globals_, options.program_tag, options.hub);
    globals_.hub = hub_.get();

    // Each parser joins the worker's list only once it is whole.
    master_parser_ = MakeParser<QXMasterParser>(hub_.get());
    globals_.master_parser = master_parser_.get();

    MakeDictionaries();

    message_sender_ = MakeParser<MessageSender>(hub_.get());
    globals_.message_sender = message_sender_.get();

    // A negative source_filter selects the target's address. For example, "66 67" with -1 gives
    // filter 66, while an option of 0xFF gives 0xFF and passes true to WatchBus.
    const std::uint8_t filter = options.source_filter >= 0
                                    ? static_cast<std::uint8_t>(options.source_filter)
                                    : globals_.target_address;
    // Whether a silent target is the module or the bus behind the hub
    // (queued first: the target's own filter goes out before it).
    hub_->WatchBus(globals_.target_address, filter == 0xFF);
    AskHubForSource(globals_, filter);
    return 0;
}

void QXToolApp::Shutdown() {
    // A second call stops here, because the first call ends by resetting hub_.
    if (hub_ == nullptr) {
        return;
    }
    if (message_sender_ != nullptr) {
        message_sender_->Stop();
    }
    hub_->Unregister();
    // The connection's own wait ends the close when the hub does not
    // answer; the same bound holds here for a worker that no longer ticks.
    const auto limit = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(qx::toolkit::HubClient::kCloseWaitMs);
    // Polls every 5 ms until the state is closed or kCloseWaitMs has passed. The test shows that a
    // hub which answers at once ends this wait well under a second.
    while (hub_->state() != HubConnection::kClosed && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The worker stops before any parser is freed, since the parsers sit in the worker's list.
    hub_->StopWorker();
    // Each global pointer is cleared before its object is freed, so code reading the globals finds
    // null rather than a freed object.
    globals_.message_sender = nullptr;
    globals_.master_parser = nullptr;
    message_sender_.reset();
    master_parser_.reset();
    globals_.hub = nullptr;
    hub_.reset();
}

}  // namespace qx::toolkit
