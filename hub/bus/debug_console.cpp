/*
 * Runs the developer console: a loopback listener and one thread that serves one client at a time,
 * dispatching its command lines and sending it what the hub prints. Commands register by name in a
 * map under a recursive mutex that Dispatch holds while one runs, so unregistering waits for it.
 * Printed text crosses threads through a byte ring: Send appends length-prefixed records under a
 * producer mutex and publishes them through published_, and only the console thread consumes them
 * by advancing head_. Serve opens the queue and attaches to ConsoleOutput before reading, then
 * detaches and drains it when the client ends.
 */
#include "hub/bus/debug_console.h"

#include <algorithm>
#include <cstring>

#include "hub/bus/hub_interfaces.h"
#include "hub/bus/rvc_manager.h"
#include "platform/sync.h"

namespace qx::hub {

using qx::platform::TcpConnection;
using qx::platform::TcpListener;

namespace {
using RecordLength = std::uint32_t;  // ahead of each text in the ring
}  // namespace

// ---- commands ----

Command::Command(DebugConsole& console, std::string name, Body body)
    : console_(&console),
      name_(std::move(name)),
      output_(console.output()),
      body_(std::move(body)) {
    // Last: every member is in place before the console thread can run it.
    console.Register(*this);
}

// console_ is nulled by Unregister or the console's destructor, so a Command that outlives its
// console skips this.
Command::~Command() {
    if (console_ != nullptr) {
        console_->Unregister(*this);
    }
}

// Without a body the command echoes its parameter: "foo bar" writes "param=bar".
void Command::Execute(const std::string& parameter) {
    if (body_) {
        body_(parameter);
    } else {
        output_.Write("param=" + parameter + "\n");
    }
}

// manager is captured by reference and must outlive the returned command.
std::unique_ptr<Command> MakeSlotsCommand(DebugConsole& console, RVCManager& manager) {
    return std::make_unique<Command>(console, "slots",
                                     [&manager](const std::string&) { manager.Report(); });
}

void DebugConsole::Register(Command& command) {
    std::lock_guard<std::recursive_mutex> lock(commandsMutex_);
    // A second command with the same name replaces the first in the map; Unregister then leaves
    // the newer entry in place.
    commands_[command.name()] = &command;
}

void DebugConsole::Unregister(Command& command) {
    // Waits for a command that is running, so none is freed under it.
    std::lock_guard<std::recursive_mutex> lock(commandsMutex_);
    const auto found = commands_.find(command.name());
    if (found != commands_.end() && found->second == &command) {
        commands_.erase(found);
    }
    command.console_ = nullptr;
}

std::vector<std::string> DebugConsole::CommandNames() const {
    std::lock_guard<std::recursive_mutex> lock(commandsMutex_);
    std::vector<std::string> names;
    for (const auto& [name, command] : commands_) {
        names.push_back(name);
    }
    return names;
}

// Any line starting with '?' lists the commands, each followed by \n\r.
void DebugConsole::Dispatch(std::string_view line) {
    if (!line.empty() && line.front() == '?') {
        std::string list = "Available Commands\n\r";
        for (const std::string& name : CommandNames()) {
            list += name + "\n\r";
        }
        output_.Write(list);
        return;
    }
    // Splits at the first blank: "slots a b" gives name "slots" and parameter "a b"; with no blank
    // the parameter is empty.
    const std::size_t blank = line.find(' ');
    const std::string name(line.substr(0, blank));
    const std::string parameter(blank == std::string_view::npos ? std::string_view()
                                                                : line.substr(blank + 1));
    // Held through Execute, so a concurrent Unregister waits; being recursive, a body that
    // registers or unregisters commands on this thread does not deadlock.
    std::lock_guard<std::recursive_mutex> lock(commandsMutex_);
    const auto found = commands_.find(name);
    if (found == commands_.end()) {
        output_.Write("Unrecognized command: " + std::string(line) + "\n\r");
        return;
    }
    found->second->Execute(parameter);
}

// ---- the console ----

DebugConsole::DebugConsole(qx::platform::SettingsStore& settings, ConsoleOutput& output)
    : DebugConsole(settings, output, Options{}) {}

DebugConsole::DebugConsole(qx::platform::SettingsStore& settings, ConsoleOutput& output,
                           Options options)
    : output_(output),
      options_(std::move(options)),
      enabled_(kHubSettingsSection, "DebugPortEnabled", 0, settings) {
    // Only a stored value of exactly 1 starts the console; otherwise no listener or thread exists.
    if (enabled_.Value() != 1) {
        return;
    }
    listener_ = TcpListener::ListenLoopback(options_.port.value_or(qx::platform::ConsolePort()),
                                            &startError_);
    if (!listener_) {
        return;  // the hub runs on without its console
    }
    port_ = listener_->port();
    // Room for queueBytes of text plus a 4-byte length for each of queueTexts records, so both
    // limits can be reached together: 4096 bytes and 64 texts give 4352.
    ring_.resize(options_.queueBytes + options_.queueTexts * sizeof(RecordLength));
    running_.store(true, std::memory_order_release);
    thread_ = std::thread([this] { Run(); });
}

DebugConsole::~DebugConsole() {
    // The thread tests stop_ between polls and sends, so join waits about one pollInterval or one
    // send.
    stop_.store(true, std::memory_order_release);
    if (thread_.joinable()) {
        thread_.join();
    }
    // Commands still alive are detached so their destructors skip Unregister on a freed console.
    std::lock_guard<std::recursive_mutex> lock(commandsMutex_);
    for (auto& [name, command] : commands_) {
        command->console_ = nullptr;
    }
    commands_.clear();
}

// Maps the ever-growing offset into the ring and wraps: with size 100, at 198 and count 5, 2 bytes
// go to 98 and 3 to 0.
void DebugConsole::CopyIn(std::uint64_t at, const void* bytes, std::size_t count) {
    const std::size_t start = static_cast<std::size_t>(at % ring_.size());
    const std::size_t first = std::min(count, ring_.size() - start);
    std::memcpy(ring_.data() + start, bytes, first);
    std::memcpy(ring_.data(), static_cast<const char*>(bytes) + first, count - first);
}

void DebugConsole::CopyOut(std::uint64_t at, void* bytes, std::size_t count) const {
    const std::size_t start = static_cast<std::size_t>(at % ring_.size());
    const std::size_t first = std::min(count, ring_.size() - start);
    std::memcpy(bytes, ring_.data() + start, first);
    std::memcpy(static_cast<char*>(bytes) + first, ring_.data(), count - first);
}

void DebugConsole::Send(std::string_view text) {
    std::lock_guard<std::mutex> lock(producersMutex_);
    if (!queueOpen_.load(std::memory_order_acquire)) {
        return;
    }
    // Longer texts are cut to maxTextBytes and counted in cut_, never split into several records.
    if (text.size() > options_.maxTextBytes) {
        text = text.substr(0, options_.maxTextBytes);
        cut_.fetch_add(1, std::memory_order_relaxed);
    }
    const std::uint64_t tail = published_.load(std::memory_order_relaxed);
    // Offsets only grow; tail minus head is the bytes in use.
    const std::uint64_t used = tail - head_.load(std::memory_order_acquire);
    const std::size_t record = sizeof(RecordLength) + text.size();
    // A text over the count, byte or ring-space limit is dropped whole and counted in dropped_.
    if (queuedTexts_.load(std::memory_order_acquire) >= options_.queueTexts ||
        queuedBytes_.load(std::memory_order_acquire) + text.size() > options_.queueBytes ||
        used + record > ring_.size()) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    // Counters rise before the record is published, so the consumer's fetch_sub never takes them
    // below zero.
    queuedTexts_.fetch_add(1, std::memory_order_relaxed);
    queuedBytes_.fetch_add(text.size(), std::memory_order_relaxed);
    const auto length = static_cast<RecordLength>(text.size());
    CopyIn(tail, &length, sizeof length);
    CopyIn(tail + sizeof length, text.data(), text.size());
    // Release store: a consumer that acquires this offset also sees the copied bytes.
    published_.store(tail + record, std::memory_order_release);
}

// Runs on the console thread; a null text discards the record, as OpenQueue does.
bool DebugConsole::TakeText(std::string* text) {
    const std::uint64_t head = head_.load(std::memory_order_relaxed);
    if (head == published_.load(std::memory_order_acquire)) {
        return false;
    }
    RecordLength length = 0;
    CopyOut(head, &length, sizeof length);
    if (text != nullptr) {
        text->resize(length);
        CopyOut(head + sizeof length, text->data(), length);
    }
    head_.store(head + sizeof length + length, std::memory_order_release);
    queuedTexts_.fetch_sub(1, std::memory_order_release);
    queuedBytes_.fetch_sub(length, std::memory_order_release);
    return true;
}

// Closing first stops new texts before draining; opening drains first, so a new client never gets
// texts queued while no one was connected.
void DebugConsole::OpenQueue(bool open) {
    // Printing has stopped (ConsoleOutput is detached) or not yet begun, so
    // what is left belongs to no client.
    if (!open) {
        queueOpen_.store(false, std::memory_order_release);
    }
    while (TakeText(nullptr)) {
    }
    if (open) {
        queueOpen_.store(true, std::memory_order_release);
    }
}

bool DebugConsole::Flush(TcpConnection& client) {
    // Each record, a whole printed text, goes out in its own send bounded by sendTimeout.
    while (TakeText(&outgoing_)) {
        if (stop_.load(std::memory_order_acquire)) {
            return true;  // the hub is ending: what is left goes unsent
        }
        if (!client.Send(outgoing_.data(), outgoing_.size(), options_.sendTimeout)) {
            return false;
        }
    }
    return true;
}

// Printable bytes 0x20..0x7F build the line; any other byte, such as CR or LF, ends it and
// dispatches it if non-empty, so CRLF runs one command. A line reaching kLineLimit is thrown away
// and the bytes after it start a new line.
void DebugConsole::TakeBytes(const char* bytes, std::size_t count, std::string& line) {
    for (std::size_t i = 0; i < count; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte >= 0x20 && byte <= 0x7F) {
            line.push_back(static_cast<char>(byte));
            if (line.size() == kLineLimit) {
                line.clear();  // too long to be a command
            }
        } else {
            if (!line.empty()) {
                Dispatch(line);
            }
            line.clear();
        }
    }
}

DebugConsole::ClientEnd DebugConsole::Serve(TcpConnection& client) {
    // The queue opens before attaching, so the first texts printed are not refused by a closed
    // queue.
    OpenQueue(true);
    output_.Attach(this);
    // Only now: from here on, every text printed reaches this client.
    clientConnected_.store(true, std::memory_order_release);
    std::string line;
    char buffer[kReceiveSize];
    ClientEnd end = ClientEnd::Stopped;
    for (;;) {
        if (!Flush(client)) {
            end = ClientEnd::SendFailed;
            break;
        }
        if (stop_.load(std::memory_order_acquire)) {
            end = ClientEnd::Stopped;
            break;
        }
        // Returns the byte count, 0 when the peer has closed, -2 on time-out, other negatives on
        // error.
        const ssize_t received = client.Receive(buffer, sizeof buffer, options_.pollInterval);
        if (received == -2) {
            continue;  // time-out
        }
        if (received < 0) {
            end = ClientEnd::ReceiveFailed;
            break;
        }
        if (received == 0) {
            // The client has finished sending; what its last commands wrote
            // still goes out before the connection closes.
            end = Flush(client) ? ClientEnd::Closed : ClientEnd::SendFailed;
            break;
        }
        TakeBytes(buffer, static_cast<std::size_t>(received), line);
    }
    // Waits for a text being queued; nothing is queued after this.
    output_.Attach(nullptr);
    clientConnected_.store(false, std::memory_order_release);
    OpenQueue(false);
    if (end == ClientEnd::SendFailed) {
        sendFailed_.store(true, std::memory_order_release);
    }
    return end;
}

void DebugConsole::Run() {
    // Lowest priority: the console yields to the hub's other threads.
    qx::platform::SetCurrentThreadPriority(qx::platform::ThreadPriority::Lowest);
    qx::platform::SetCurrentThreadName("qx-console");
    while (!stop_.load(std::memory_order_acquire)) {
        bool failed = false;
        std::unique_ptr<TcpConnection> client = listener_->Accept(options_.pollInterval, &failed);
        if (failed) {
            // Out of descriptors, most likely: the pending connection stays
            // in the backlog, so try again after a pause.
            qx::platform::SleepMs(kAcceptRetryMs);
            continue;
        }
        if (!client) {
            continue;
        }
        // Whatever became of that client (it left, its connection broke, it
        // stopped reading), the console goes on listening for the next.
        const ClientEnd end = Serve(*client);
        // After a receive error the send side is not shut down; otherwise the client sees an
        // orderly end before the close.
        if (end != ClientEnd::ReceiveFailed) {
            client->ShutdownSend();
        }
        client->Close();
    }
    // Reached only once stop_ is set; running_ then drops to false.
    listener_.reset();
    running_.store(false, std::memory_order_release);
}

}  // namespace qx::hub
