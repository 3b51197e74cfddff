// The developer console: a plain-text TCP service on the loopback interface.
// A developer types command lines and reads reports; while a client is
// connected every diagnostic text of the hub (ConsoleOutput) reaches it.
//
// Printing never waits for the client: ConsoleOutput hands each text to
// Send, which copies it whole into a bounded ring that the console thread
// drains. A full ring drops the text and counts it, so a client that stops
// reading can never hold up the threads that print (frame intake among
// them). The console thread runs at the lowest priority, and on a loaded
// machine it can be kept off the processor for seconds at a time: it
// therefore takes no lock the printing threads take and frees no memory
// they allocated (freeing another thread's blocks holds that thread's
// allocator lock, and a print stalled behind it for seconds). One client
// at a time; the thread accepts and receives with short time-outs so that
// it notices the stop flag and is joined at exit.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "hub/bus/console_output.h"
#include "platform/settings.h"
#include "platform/tcp.h"

namespace qx::hub {

class DebugConsole;
class RVCManager;

// A console command. It enters the console's command map under its name
// when made (a later command of the same name takes its place) and leaves
// it when freed, waiting for a run under way. Its work is a body, not an
// override: the console thread may run a command the moment it is in the
// map, and a subclass would still be half made there (and half freed on
// the way out). The body runs on the console thread.
class Command final {
  public:
    using Body = std::function<void(const std::string& parameter)>;
    // Without a body the command writes "param=%s\n" with its parameter.
    Command(DebugConsole& console, std::string name, Body body = {});
    ~Command();

    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    // The text after the name's blank, possibly empty.
    void Execute(const std::string& parameter);

    const std::string& name() const { return name_; }

  private:
    friend class DebugConsole;
    DebugConsole* console_;  // null once the console has gone
    const std::string name_;
    ConsoleOutput& output_;
    const Body body_;
};

class DebugConsole final : public ConsoleSink {
  public:
    static constexpr std::size_t kLineLimit = 128;  // a line this long is dropped
    static constexpr std::size_t kReceiveSize = 512;
    static constexpr unsigned kAcceptRetryMs = 100;

    struct Options {
        // Default: ConsolePort() ($QX_CONSOLE_PORT, else 65226); 0 picks a
        // free port (tests).
        std::optional<std::uint16_t> port;
        // How long the thread waits in accept and receive before it looks
        // at the stop flag and the queue again.
        std::chrono::milliseconds pollInterval{20};
        // A text the client does not take within this time breaks the
        // connection.
        std::chrono::milliseconds sendTimeout{2000};
        // Bounds of the queue of one client.
        std::size_t queueTexts = 4096;
        std::size_t queueBytes = 256 * 1024;
        // A longer text is cut to this many bytes.
        std::size_t maxTextBytes = 64 * 1024;
    };

    // Reads "DebugPortEnabled" (section "Quexarion", default 0); when it is
    // exactly 1, listens on 127.0.0.1 and starts the console thread.
    DebugConsole(qx::platform::SettingsStore& settings, ConsoleOutput& output);
    DebugConsole(qx::platform::SettingsStore& settings, ConsoleOutput& output, Options options);
    // Stops the thread and joins it; commands still registered are left
    // without a console.
    ~DebugConsole() override;

    DebugConsole(const DebugConsole&) = delete;
    DebugConsole& operator=(const DebugConsole&) = delete;

    // Runs one command line: "?" lists the commands, otherwise the text up
    // to the first blank names the command and the rest is its parameter.
    void Dispatch(std::string_view line);
    // The registered names in listing order.
    std::vector<std::string> CommandNames() const;

    ConsoleOutput& output() const { return output_; }
    qx::platform::RegistryDword& enabledSetting() { return enabled_; }

    // The console thread runs (listening or serving).
    bool running() const { return running_.load(std::memory_order_acquire); }
    bool clientConnected() const { return clientConnected_.load(std::memory_order_acquire); }
    bool sendFailed() const { return sendFailed_.load(std::memory_order_acquire); }
    // The port listened on; 0 when the console did not start.
    std::uint16_t port() const { return port_; }
    // Why the listener could not be set up (empty when it was, or when the
    // console is switched off).
    const std::string& startError() const { return startError_; }
    // Texts dropped because a client's queue was full, and texts cut.
    std::uint64_t droppedTexts() const { return dropped_.load(std::memory_order_relaxed); }
    std::uint64_t cutTexts() const { return cut_.load(std::memory_order_relaxed); }

    // Received bytes: printable ones gather in `line`, any other byte ends
    // it and a line not empty is dispatched; a line that grows to the limit
    // is dropped. Public for the fuzz target.
    void TakeBytes(const char* bytes, std::size_t count, std::string& line);

    // ConsoleSink: queues one text for the connected client. Never waits
    // for the client.
    void Send(std::string_view text) override;

  private:
    friend class Command;
    enum class ClientEnd { Closed, ReceiveFailed, SendFailed, Stopped };

    void Register(Command& command);
    void Unregister(Command& command);
    void Run();
    ClientEnd Serve(qx::platform::TcpConnection& client);
    // Sends every queued text; false when a send failed.
    bool Flush(qx::platform::TcpConnection& client);
    void OpenQueue(bool open);
    // The console thread's side of the ring: the oldest text into `text`
    // (false when none is queued), or dropped.
    bool TakeText(std::string* text);
    void CopyIn(std::uint64_t at, const void* bytes, std::size_t count);
    void CopyOut(std::uint64_t at, void* bytes, std::size_t count) const;

    ConsoleOutput& output_;
    const Options options_;
    qx::platform::RegistryDword enabled_;

    mutable std::recursive_mutex commandsMutex_;  // held while a command runs
    std::map<std::string, Command*> commands_;

    // The queue: records (a 4-byte length, then the text) in one ring made
    // when the console starts. Positions only grow; a record may wrap. The
    // printing threads add under producersMutex_ and publish the end; the
    // console thread alone takes records, without a lock, and moves the
    // head on; the counts drop only after the head has moved.
    std::mutex producersMutex_;
    std::atomic<bool> queueOpen_{false};  // a client is being served
    std::vector<char> ring_;
    std::atomic<std::uint64_t> head_{0};
    std::atomic<std::uint64_t> published_{0};
    std::atomic<std::size_t> queuedTexts_{0};
    std::atomic<std::size_t> queuedBytes_{0};
    std::string outgoing_;  // the console thread's copy of the text it sends
    std::atomic<std::uint64_t> dropped_{0};
    std::atomic<std::uint64_t> cut_{0};

    std::unique_ptr<qx::platform::TcpListener> listener_;  // the thread's own
    std::uint16_t port_ = 0;
    std::string startError_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> running_{false};
    std::atomic<bool> clientConnected_{false};
    std::atomic<bool> sendFailed_{false};
    std::thread thread_;
};

// "slots": the bus service's report of its input overruns, its active
// addresses and its clients with their filters.
std::unique_ptr<Command> MakeSlotsCommand(DebugConsole& console, RVCManager& manager);

}  // namespace qx::hub
