// Mailslots: one-way, message-oriented local channels named like
// "\\.\mailslot\RVC\RVCManager". Each slot is an AF_UNIX SOCK_SEQPACKET
// socket under a per-user folder; the owner reads, anyone of the same user
// may open it for writing. One Write is one message; one Read is one message.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qx::platform {

enum class SlotError {
    None = 0,
    InvalidName,  // name does not map to a safe socket path
    RootUnsafe,   // root folder not ours, a symlink, or not creatable
    Exists,       // create: a live slot already listens at the path
    NotFound,     // open: nothing listens at the path
    ReaderGone,   // write: the reader closed its slot
    Full,         // write: no room within the bounded wait (counted as a drop)
    TooLarge,     // write: message larger than a slot accepts
    Io,           // any other system failure
};

const char* SlotErrorText(SlotError e);

// The per-user folder that holds every slot: $QX_MAILSLOT_DIR, else
// $XDG_RUNTIME_DIR/qx-mailslot, else /tmp/qx-mailslot-<uid>. Created with
// mode 0700 when missing; refused when not owned by us or a symlink.
std::optional<std::string> MailslotRoot(SlotError* error = nullptr);

// Maps "\\.\mailslot\A\B" to "<root>/a/b" (components lower-cased, each
// [a-z0-9._-]+ and not "." or ".."). nullopt for any other name.
std::optional<std::string> MailslotPath(std::string_view slotName, SlotError* error = nullptr);

// The reading end, owned by whoever created the slot. Connections (same
// user id only) are drained into one queue in arrival order: by a thread of
// the owner's that waits in WaitForMessage, which takes in what arrives
// itself, and otherwise by a background thread, so writers never stall on a
// live reader while a message costs one thread's wake-up.
class MailslotReader {
  public:
    struct Options {
        // Bound on what the queue holds before the reader stops draining and
        // lets the kernel buffers fill (writers then see Full).
        std::size_t maxQueuedBytes = 16u << 20;
        std::size_t maxQueuedMessages = 1u << 16;
    };

    static std::unique_ptr<MailslotReader> Create(std::string_view slotName,
                                                  SlotError* error = nullptr);
    static std::unique_ptr<MailslotReader> Create(std::string_view slotName, const Options& options,
                                                  SlotError* error = nullptr);
    ~MailslotReader();  // stops the drain thread, closes every connection, unlinks the socket file

    MailslotReader(const MailslotReader&) = delete;
    MailslotReader& operator=(const MailslotReader&) = delete;

    // Number of waiting messages and the size of the next one (0 when none).
    // Exact: everything written before the call is counted.
    void Info(std::size_t* waitingCount, std::size_t* nextSize);

    // Takes the next message. Returns the number of bytes stored (its size,
    // or `capacity` when it was longer and got cut), or nullopt when none
    // waits. Ask Info() first to learn the size.
    std::optional<std::size_t> Read(void* buffer, std::size_t capacity);
    std::optional<std::vector<std::uint8_t>> Read();

    // Blocks until a message waits, the timeout passes or Interrupt is
    // called. True when a message waits. A message written meanwhile ends
    // the wait at once, so a reader that waits here instead of polling
    // loses no time.
    bool WaitForMessage(std::chrono::milliseconds timeout);
    bool WaitForMessageUntil(std::chrono::steady_clock::time_point deadline);
    // Ends the wait of a thread in WaitForMessage now, or the next wait when
    // none is waiting: the slot's owner wakes its reading thread this way for
    // work of its own. Any thread.
    void Interrupt();

    const std::string& path() const;

    // What KeepInPlace found.
    struct Upkeep {
        enum class State {
            Intact,   // the socket file and every folder above it are as they were made
            Remade,   // the socket file, or a folder above it, had been removed: made again
            Trouble,  // left as it is: `problem` says what is wrong, `remedy` what mends it
        };
        State state = State::Intact;
        std::string problem;
        std::string remedy;
        bool operator==(const Upkeep&) const = default;
    };
    // Checks that writers can still open the slot at its path: each folder
    // above it still a real folder of ours closed to others, and the socket
    // file still this slot's. A socket file or folder that has been removed
    // (as a cleaner of temporary files does) is made again as Create makes
    // it, and the slot listens there anew; connections already open stay
    // as they are. Anything else is left alone and reported. While all is
    // in order it costs a few lstat calls. One thread at a time.
    Upkeep KeepInPlace();

    // Accepts connections from process `pid` alone from now on: others
    // (and ones already open from other processes) are closed unread and
    // logged. A module program sets the hub's process here. Without it,
    // every process of the user may write.
    void AcceptOnlyFrom(int pid);
    // Connections refused: another user's, or another process's once
    // AcceptOnlyFrom was called.
    std::uint64_t refusedPeers() const;

    // One refused connection, for the owner's log.
    struct RefusedWriter {
        int pid = 0;
        unsigned uid = 0;
        bool operator==(const RefusedWriter&) const = default;
    };
    // The connections refused since the last call, each once, oldest first.
    // At most kMaxRefusalsKept wait; later ones are only counted.
    static constexpr std::size_t kMaxRefusalsKept = 64;
    std::vector<RefusedWriter> TakeRefusedWriters();

    struct Impl;

  private:
    explicit MailslotReader(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The writing end: one connection to a slot.
class MailslotWriter {
  public:
    static constexpr std::chrono::milliseconds kDefaultWriteWait{20};
    // The largest message a slot carries (the protocol's largest is 1,794).
    static constexpr std::size_t kMaxMessageSize = 64u * 1024u;

    // How long Open tries a reader whose accept queue is full.
    static constexpr std::chrono::milliseconds kOpenWait{5};

    // Fails with NotFound when nothing listens at the slot's path, Full
    // when the reader takes no connection within kOpenWait.
    static std::unique_ptr<MailslotWriter> Open(std::string_view slotName,
                                                SlotError* error = nullptr);
    ~MailslotWriter();

    MailslotWriter(const MailslotWriter&) = delete;
    MailslotWriter& operator=(const MailslotWriter&) = delete;

    // Sends one message. Waits at most `wait` for room; Full (counted as a
    // drop) when there is none, ReaderGone once the reader has closed,
    // TooLarge past kMaxMessageSize. An empty message cannot be sent (Io).
    // Safe to call from several threads at once.
    SlotError Write(const void* data, std::size_t size,
                    std::chrono::milliseconds wait = kDefaultWriteWait);

    std::uint64_t drops() const;
    const std::string& path() const;
    // True once the reader has closed its slot (its process ended, say),
    // found without writing anything.
    bool ReaderGone() const;
    // The process that created the slot this writer is connected to (the
    // peer's credentials of the connection), or nullopt when unknown.
    std::optional<int> ReaderProcess() const;

    struct Impl;

  private:
    explicit MailslotWriter(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace qx::platform
