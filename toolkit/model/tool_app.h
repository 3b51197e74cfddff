// The framework side of a tool program's start-up and shutdown: reads the
// target from the command line, makes the framework globals' objects in a
// fixed order, and tears them down in reverse once the worker has stopped.
// The window layer's application object wraps it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/message_notifier.h"
#include "toolkit/framework/hub_connection.h"
#include "toolkit/framework/tool_globals.h"

namespace qx::values {
class SharedValueMakers;
}  // namespace qx::values

namespace qx::toolkit {

class QXMasterParser;
class MessageSender;
class TargetRecord;
class Specifier;
class Setter;

class QXToolApp {
  public:
    struct Options {
        std::string program_tag;  // "KV2200TOOL", "QUEXKIT2", "TELLMAR"
        GuiPoster* poster = nullptr;
        LogSink* log = nullptr;
        qx::platform::MessageNotifier* notifier = nullptr;
        const qx::platform::Clock* clock = nullptr;
        HubConnection::Options hub;
        // The source address whose frames the hub is asked to deliver;
        // -1: the target's. 0xFF asks for every source address, which is
        // held back while no target is selected (see target_record.h).
        int source_filter = -1;
    };

    QXToolApp();
    virtual ~QXToolApp();
    QXToolApp(const QXToolApp&) = delete;
    QXToolApp& operator=(const QXToolApp&) = delete;

    // Makes the globals current and builds the framework. `command_line` is
    // the program's raw command line without the program name.
    int InitInstance(std::string_view command_line, const Options& options);
    // Stops the scheduler, unregisters (waiting at most about 3 s for the
    // hub's answer, in short sleeps), then frees the connection, the
    // scheduler and the master parser. Safe to call twice.
    virtual void Shutdown();

    ToolGlobals& globals() { return globals_; }

  protected:
    // Step for the program's dictionaries (the main dictionary), run after
    // the master parser exists and before the scheduler is made. The worker
    // runs meanwhile: parsers made here join with MakeParser, and model
    // operations take the model lock as anywhere else.
    virtual void MakeDictionaries() {}

  private:
    ToolGlobals globals_;
    std::unique_ptr<ScopedGlobals> scope_;
    std::unique_ptr<TargetRecord> target_record_;
    std::unique_ptr<TargetRecord> broadcast_record_;
    std::unique_ptr<Specifier> default_specifier_;
    std::unique_ptr<Setter> default_setter_;
    std::unique_ptr<values::SharedValueMakers> value_makers_;
    std::unique_ptr<HubConnection> hub_;
    std::unique_ptr<QXMasterParser> master_parser_;
    std::unique_ptr<MessageSender> message_sender_;
};

}  // namespace qx::toolkit
