#include "platform/mailslot.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/sync.h"
#include "platform/text.h"
#include "platform/unique_fd.h"

namespace qx::platform {

using detail::UniqueFd;

namespace {

constexpr std::string_view kSlotPrefix = "\\\\.\\mailslot\\";

void SetError(SlotError* error, SlotError value) {
    if (error) {
        *error = value;
    }
}

bool ValidComponent(const std::string& c) {
    if (c.empty() || c == "." || c == "..") {
        return false;
    }
    return std::all_of(c.begin(), c.end(), [](char ch) {
        return (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '.' || ch == '_' ||
               ch == '-';
    });
}

// What sits at the path of a folder that holds slots. Only a real folder
// (not a link) of ours, closed to everyone else, may hold one: anyone who
// could write into it could put a slot of their own in our place.
enum class FolderState { Private, Missing, Link, NotAFolder, NotOurs, OpenToOthers, Unusable };

FolderState InspectFolder(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return errno == ENOENT ? FolderState::Missing : FolderState::Unusable;
    }
    if (S_ISLNK(st.st_mode)) {
        return FolderState::Link;
    }
    if (!S_ISDIR(st.st_mode)) {
        return FolderState::NotAFolder;
    }
    if (st.st_uid != ::geteuid()) {
        return FolderState::NotOurs;
    }
    return (st.st_mode & 0077) == 0 ? FolderState::Private : FolderState::OpenToOthers;
}

// The folder, made 0700 when missing (its parents too when asked), then
// inspected.
FolderState EnsurePrivateFolder(const std::string& path, bool createParents) {
    bool created = ::mkdir(path.c_str(), 0700) == 0;
    if (!created && errno == ENOENT && createParents) {
        created = detail::MakeFolders(detail::ParentFolder(path), 0700) &&
                  ::mkdir(path.c_str(), 0700) == 0;
    }
    if (!created && errno != EEXIST) {
        return FolderState::Unusable;
    }
    struct stat st {};
    if (created && ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
        (st.st_mode & 0777) != 0700) {
        // A umask took owner bits.
        return ::chmod(path.c_str(), 0700) == 0 ? FolderState::Private : FolderState::Unusable;
    }
    return InspectFolder(path);
}

// A folder that is there and private stays as it is; a missing one is made.
FolderState KeepFolder(const std::string& path, bool createParents) {
    const FolderState state = InspectFolder(path);
    return state == FolderState::Missing ? EnsurePrivateFolder(path, createParents) : state;
}

bool FillAddress(const std::string& path, sockaddr_un* addr) {
    std::memset(addr, 0, sizeof *addr);
    addr->sun_family = AF_UNIX;
    if (path.size() >= sizeof addr->sun_path) {
        return false;
    }
    std::memcpy(addr->sun_path, path.data(), path.size());
    return true;
}

// connect() on a fresh socket; returns 0 or the errno.
int ConnectTo(int fd, const std::string& path) {
    sockaddr_un addr{};
    FillAddress(path, &addr);
    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
            return 0;
        }
        if (errno != EINTR) {
            return errno;
        }
    }
}

enum class PathState { Live, Stale, Missing, Foreign };

// What sits at a slot's path: a listening slot, a socket file left behind by
// a reader that died, nothing, or something that is not a socket.
PathState Probe(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return errno == ENOENT ? PathState::Missing : PathState::Foreign;
    }
    if (!S_ISSOCK(st.st_mode)) {
        return PathState::Foreign;
    }
    UniqueFd probe(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!probe) {
        return PathState::Foreign;
    }
    switch (ConnectTo(probe.get(), path)) {
        case 0:
        case EAGAIN:  // a backlog that is full is still a live reader
            return PathState::Live;
        case ECONNREFUSED:
            return PathState::Stale;
        case ENOENT:
            return PathState::Missing;
        default:
            return PathState::Foreign;
    }
}

// Holds an exclusive flock on a folder, so that two processes creating or
// removing slots in it do not remove each other's socket files.
class FolderLock {
  public:
    explicit FolderLock(const std::string& folder)
        : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW)) {
        if (fd_) {
            while (::flock(fd_.get(), LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    bool held() const { return fd_.valid(); }

  private:
    UniqueFd fd_;
};

// Binds `fd` at `path` and listens there, in place of a socket file that a
// reader which died left behind; `st` takes the new file's identity. Exists
// when a live slot listens there already. The caller holds the folder lock.
SlotError BindAndListen(int fd, const std::string& path, struct stat* st) {
    sockaddr_un addr{};
    FillAddress(path, &addr);
    for (int attempt = 0;; ++attempt) {
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
            break;
        }
        if (errno != EADDRINUSE || attempt == 2) {
            return SlotError::Io;
        }
        switch (Probe(path)) {
            case PathState::Live:
                return SlotError::Exists;
            case PathState::Stale:
                // Left by a reader that died; it answers no one.
                ::unlink(path.c_str());
                break;
            case PathState::Missing:
                break;
            case PathState::Foreign:
                return SlotError::Io;  // not ours to remove
        }
    }
    if (::listen(fd, SOMAXCONN) != 0 || ::lstat(path.c_str(), st) != 0) {
        ::unlink(path.c_str());
        return SlotError::Io;
    }
    return SlotError::None;
}

// epoll_wait to the nanosecond where the kernel has it (5.11 on), else to
// the next millisecond, so a deadline is never cut short.
int WaitOnSet(int set, epoll_event* events, int max, const timespec& timeout) {
    const int n = ::epoll_pwait2(set, events, max, &timeout, nullptr);
    if (n >= 0 || errno != ENOSYS) {
        return n;
    }
    const long long ms =
        static_cast<long long>(timeout.tv_sec) * 1000 + (timeout.tv_nsec + 999'999) / 1'000'000;
    return ::epoll_wait(set, events, max, static_cast<int>(std::min<long long>(ms, INT_MAX)));
}

void Wake(int eventFd) {
    std::uint64_t one = 1;
    (void)!::write(eventFd, &one, sizeof one);
}

}  // namespace

const char* SlotErrorText(SlotError e) {
    switch (e) {
        case SlotError::None:
            return "no error";
        case SlotError::InvalidName:
            return "invalid mailslot name";
        case SlotError::RootUnsafe:
            return "mailslot folder is missing, not ours, a symbolic link or open to others";
        case SlotError::Exists:
            return "mailslot already exists";
        case SlotError::NotFound:
            return "mailslot not found (nothing is reading it)";
        case SlotError::ReaderGone:
            return "mailslot reader has closed";
        case SlotError::Full:
            return "mailslot full (message dropped)";
        case SlotError::TooLarge:
            return "message too large for a mailslot";
        case SlotError::Io:
            return "mailslot system error";
    }
    return "unknown mailslot error";
}

std::optional<std::string> MailslotRoot(SlotError* error) {
    std::string root;
    if (const char* dir = std::getenv("QX_MAILSLOT_DIR"); dir && *dir) {
        root = dir;
    } else if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        root = std::string(runtime) + "/qx-mailslot";
    } else {
        root = "/tmp/qx-mailslot-" + std::to_string(::geteuid());
    }
    while (root.size() > 1 && root.back() == '/') {
        root.pop_back();
    }
    if (EnsurePrivateFolder(root, true) != FolderState::Private) {
        SetError(error, SlotError::RootUnsafe);
        return std::nullopt;
    }
    SetError(error, SlotError::None);
    return root;
}

namespace {

// The lower-cased components of a slot name, or nullopt when it is not a
// valid one.
std::optional<std::vector<std::string>> SlotComponents(std::string_view name) {
    if (name.size() <= kSlotPrefix.size() ||
        ToLowerAscii(name.substr(0, kSlotPrefix.size())) != kSlotPrefix) {
        return std::nullopt;
    }
    name.remove_prefix(kSlotPrefix.size());
    std::vector<std::string> components;
    for (;;) {
        std::size_t end = name.find('\\');
        std::string component = ToLowerAscii(name.substr(0, end));
        if (!ValidComponent(component)) {
            return std::nullopt;
        }
        components.push_back(std::move(component));
        if (end == std::string_view::npos) {
            return components;
        }
        name.remove_prefix(end + 1);
    }
}

// Maps a slot name to its socket path; with `createFolders`, the folders
// between the root and the socket are made (and checked) too. `folders`,
// when given, takes the folders that hold the socket, the root first.
std::optional<std::string> ResolveSlot(std::string_view name, bool createFolders, SlotError* error,
                                       std::vector<std::string>* folders = nullptr) {
    auto components = SlotComponents(name);
    if (!components) {
        SetError(error, SlotError::InvalidName);
        return std::nullopt;
    }
    auto root = MailslotRoot(error);
    if (!root) {
        return std::nullopt;
    }
    std::string path = *root;
    if (folders) {
        folders->assign(1, path);
    }
    for (std::size_t i = 0; i < components->size(); ++i) {
        path += '/';
        path += (*components)[i];
        if (i + 1 == components->size()) {
            break;
        }
        // Every folder on the way is held to the root's rule, also when only
        // opening: a slot in a folder open to others may not be ours.
        const FolderState state =
            createFolders ? EnsurePrivateFolder(path, false) : InspectFolder(path);
        const bool safe =
            state == FolderState::Private || (!createFolders && state == FolderState::Missing);
        if (!safe) {
            SetError(error, SlotError::RootUnsafe);
            return std::nullopt;
        }
        if (folders) {
            folders->push_back(path);
        }
    }
    sockaddr_un addr{};
    if (!FillAddress(path, &addr)) {
        SetError(error, SlotError::InvalidName);  // longer than a socket path may be
        return std::nullopt;
    }
    SetError(error, SlotError::None);
    return path;
}

}  // namespace

std::optional<std::string> MailslotPath(std::string_view slotName, SlotError* error) {
    return ResolveSlot(slotName, false, error);
}

// ---------------------------------------------------------------------------
// Reader

// How the reader watches its sockets. Every socket (the listening one and
// each writer's connection) sits in two epoll sets, both attached as
// exclusive waiters, the waiters' set first: the kernel wakes the first of
// them that has a thread waiting, and only that one. So a record that
// arrives while a thread of the owner waits for one wakes that thread
// alone, which takes it in itself; the drain thread is woken only when no
// one waits (the owner is busy, or reads by polling), so writers never
// stall on a live reader. Each set keeps, level-triggered, every socket
// with something unread, so a look at the waiters' set with no wait tells
// exactly which sockets to read, and an idle slot costs one call to ask.
struct MailslotReader::Impl {
    struct Connection {
        int fd;
        pid_t pid;
        bool closed;  // seen ending, or refused: closed at the next sweep
    };

    static constexpr int kMaxEvents = 32;

    std::string path;
    std::string folder;
    std::vector<std::string> folders;  // every folder above the socket, the root first
    dev_t device = 0;
    ino_t inode = 0;
    std::size_t maxBytes = 0;
    std::size_t maxMessages = 0;
    UniqueFd listenFd;
    UniqueFd waitSet;      // epoll set of the owner's waiting thread: sockets, interruptFd
    UniqueFd drainSet;     // epoll set of the drain thread: sockets, wakeFd
    UniqueFd interruptFd;  // ends the wait of the thread that watches waitSet
    UniqueFd wakeFd;       // wakes the drain thread to look at everything
    std::thread thread;

    std::mutex mutex;
    std::condition_variable arrived;
    // Guarded by `mutex`:
    std::deque<std::vector<std::uint8_t>> queue;
    std::size_t queuedBytes = 0;
    std::vector<Connection> connections;
    int waiters = 0;             // threads in WaitForMessage
    bool watching = false;       // one of them waits on waitSet (the others on `arrived`)
    bool kicked = false;         // interruptFd written since that thread began to wait
    bool interrupted = false;    // ends the current or next WaitForMessage
    bool paused = false;         // queue at its bound: connections are left unread
    bool acceptStalled = false;  // out of descriptors: retry accepting later
    bool listenWatched = false;  // listenFd sits in both sets
    bool stopping = false;
    std::vector<std::uint8_t> receiveBuffer;
    std::optional<pid_t> onlyPid;  // the one process allowed to write
    std::uint64_t refused = 0;
    std::vector<MailslotReader::RefusedWriter> refusals;  // not yet taken
    std::size_t closedSinceSweep = 0;                     // ended, not yet closed

    bool AtBound() const { return queue.size() >= maxMessages || queuedBytes >= maxBytes; }
    // Ends the wait of the thread that watches the sockets (mutex held).
    void Kick() {
        if (!kicked) {
            Wake(interruptFd.get());
            kicked = true;
        }
    }
    // Adds `fd` to both sets, the waiters' first; false when it could not.
    bool Watch(int fd);
    void Unwatch(int fd);
    // Takes in what the sockets named by `events` hold. True when it took
    // in at least one message.
    bool TakeInLocked(const epoll_event* events, int count);
    // Asks the waiters' set, without waiting, which sockets hold something
    // and takes it in: exact, since the set names every socket with
    // something unread.
    bool TakeInReadyLocked();
    // Reads every connection and tries the listening socket, whatever the
    // sets say (after a pause or a stall).
    bool TakeInAllLocked();
    bool ReadLocked(Connection& c);
    // Marks `c` ended and takes it out of both sets; closed at the sweep.
    void CloseLocked(Connection& c);
    void AcceptLocked(std::vector<int>* added);
    // Closes the connections that ended; after taking in, tells the waiters.
    void FinishTakeInLocked(bool gotAny);
    void RefuseLocked(int fd, pid_t pid);
    void NoteRefusalLocked(pid_t pid, uid_t uid);
    void ThreadMain();
    void Unlink();
};

bool MailslotReader::Impl::Watch(int fd) {
    epoll_event event{};
    event.events = EPOLLIN | EPOLLEXCLUSIVE;
    event.data.fd = fd;
    if (::epoll_ctl(waitSet.get(), EPOLL_CTL_ADD, fd, &event) != 0) {
        return false;
    }
    if (::epoll_ctl(drainSet.get(), EPOLL_CTL_ADD, fd, &event) != 0) {
        ::epoll_ctl(waitSet.get(), EPOLL_CTL_DEL, fd, nullptr);
        return false;
    }
    return true;
}

void MailslotReader::Impl::Unwatch(int fd) {
    ::epoll_ctl(waitSet.get(), EPOLL_CTL_DEL, fd, nullptr);
    ::epoll_ctl(drainSet.get(), EPOLL_CTL_DEL, fd, nullptr);
}

void MailslotReader::Impl::NoteRefusalLocked(pid_t pid, uid_t uid) {
    ++refused;
    if (refusals.size() < kMaxRefusalsKept) {
        refusals.push_back({static_cast<int>(pid), static_cast<unsigned>(uid)});
    }
}

void MailslotReader::Impl::RefuseLocked(int fd, pid_t pid) {
    ::close(fd);
    NoteRefusalLocked(pid, ::geteuid());
    std::fprintf(stderr, "mailslot %s: refused a writer, process %d (only %d may write)\n",
                 path.c_str(), static_cast<int>(pid), static_cast<int>(*onlyPid));
}

void MailslotReader::Impl::AcceptLocked(std::vector<int>* added) {
    for (;;) {
        int fd = ::accept4(listenFd.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            acceptStalled = errno != EAGAIN && errno != EWOULDBLOCK;
            break;
        }
        ucred peer{};
        socklen_t length = sizeof peer;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 ||
            peer.uid != ::geteuid()) {
            ::close(fd);  // another user's process: never read
            NoteRefusalLocked(peer.pid, peer.uid);
            std::fprintf(stderr,
                         "mailslot %s: refused a writer of another user, process %d of user %u\n",
                         path.c_str(), static_cast<int>(peer.pid), static_cast<unsigned>(peer.uid));
            continue;
        }
        if (onlyPid && peer.pid != *onlyPid) {
            RefuseLocked(fd, peer.pid);
            continue;
        }
        if (!Watch(fd)) {
            // Unwatched, its messages would wait unseen: the writer learns
            // at once that it is not read.
            std::fprintf(stderr, "mailslot %s: cannot watch a writer's connection: %s\n",
                         path.c_str(), std::strerror(errno));
            ::close(fd);
            continue;
        }
        connections.push_back({fd, peer.pid, false});
        if (added) {
            added->push_back(fd);
        }
    }
    // A pending connection we cannot take yet would report the listening
    // socket ready again and again; it is tried again a little later instead.
    if (acceptStalled && listenWatched) {
        Unwatch(listenFd.get());
        listenWatched = false;
    } else if (!acceptStalled && !listenWatched) {
        listenWatched = Watch(listenFd.get());
    }
}

void MailslotReader::Impl::CloseLocked(Connection& c) {
    // Out of both sets at once: a connection that has ended stays readable
    // for ever, and a look at the sets must name only ones with something
    // to read, however many end together. Its number is given back at the
    // sweep, so no set can name a reused one meanwhile.
    c.closed = true;
    Unwatch(c.fd);
    ++closedSinceSweep;
}

bool MailslotReader::Impl::ReadLocked(Connection& c) {
    bool gotAny = false;
    if (!c.closed && AtBound()) {
        // Nothing more is taken in, but a writer that has gone with
        // nothing left unread is let go.
        char byte = 0;
        ssize_t n = 0;
        do {
            n = ::recv(c.fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
        } while (n < 0 && errno == EINTR);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
            CloseLocked(c);
        }
        return false;
    }
    while (!c.closed && !AtBound()) {
        ssize_t n =
            ::recv(c.fd, receiveBuffer.data(), receiveBuffer.size(), MSG_DONTWAIT | MSG_TRUNC);
        if (n > 0) {
            // MSG_TRUNC reports the whole length; keep what the buffer holds.
            auto size = std::min(static_cast<std::size_t>(n), receiveBuffer.size());
            queue.emplace_back(receiveBuffer.begin(), receiveBuffer.begin() + size);
            queuedBytes += size;
            gotAny = true;
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        }
        CloseLocked(c);  // writer gone (writers never send empty messages)
    }
    return gotAny;
}

bool MailslotReader::Impl::TakeInLocked(const epoll_event* events, int count) {
    bool gotAny = false;
    bool accept = acceptStalled;
    for (int i = 0; i < count; ++i) {
        const int fd = events[i].data.fd;
        if (fd == listenFd.get()) {
            accept = true;
            continue;
        }
        // A number that is no longer a connection of ours (closed meanwhile)
        // names nothing to read.
        for (Connection& c : connections) {
            if (c.fd == fd) {
                gotAny = ReadLocked(c) || gotAny;
                break;
            }
        }
    }
    if (accept) {
        // What a new writer sent before it was accepted is read at once: no
        // set has reported it yet.
        std::vector<int> added;
        AcceptLocked(&added);
        for (Connection& c : connections) {
            if (std::find(added.begin(), added.end(), c.fd) != added.end()) {
                gotAny = ReadLocked(c) || gotAny;
            }
        }
    }
    return gotAny;
}

bool MailslotReader::Impl::TakeInReadyLocked() {
    epoll_event events[kMaxEvents];
    bool gotAny = false;
    for (;;) {
        const int n = ::epoll_wait(waitSet.get(), events, kMaxEvents, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // The waiting thread's wake-up is left for it to take.
        int kept = 0;
        for (int i = 0; i < n; ++i) {
            if (events[i].data.fd != interruptFd.get()) {
                events[kept++] = events[i];
            }
        }
        const std::size_t closedBefore = closedSinceSweep;
        gotAny = TakeInLocked(events, kept) || gotAny;
        // A full answer may leave more to ask for. With the queue full, what
        // is ready stays ready, unread: asked again only while the answers
        // still find writers that have gone.
        if (n < kMaxEvents || (AtBound() && closedSinceSweep == closedBefore)) {
            break;
        }
    }
    FinishTakeInLocked(gotAny);
    return gotAny;
}

bool MailslotReader::Impl::TakeInAllLocked() {
    std::vector<int> added;
    AcceptLocked(&added);
    bool gotAny = false;
    for (Connection& c : connections) {
        gotAny = ReadLocked(c) || gotAny;
    }
    FinishTakeInLocked(gotAny);
    return gotAny;
}

void MailslotReader::Impl::FinishTakeInLocked(bool gotAny) {
    if (AtBound()) {
        paused = true;
    }
    if (std::any_of(connections.begin(), connections.end(),
                    [](const Connection& c) { return c.closed; })) {
        // A partition keeps both groups whole; remove_if would leave copies
        // of live connections in the tail and close their descriptors.
        auto gone = std::stable_partition(connections.begin(), connections.end(),
                                          [](const Connection& c) { return !c.closed; });
        for (auto it = gone; it != connections.end(); ++it) {
            ::close(it->fd);
        }
        connections.erase(gone, connections.end());
    }
    closedSinceSweep = 0;
    if (gotAny) {
        arrived.notify_all();
        if (watching) {
            // The thread that watches the sockets may have missed what this
            // took in (it came before that thread began to wait).
            Kick();
        }
    }
}

void MailslotReader::Impl::ThreadMain() {
    SetCurrentThreadName("qx-slot-drain");
    epoll_event events[kMaxEvents];
    std::unique_lock<std::mutex> lock(mutex);
    bool lookAtAll = true;
    while (!stopping) {
        if (lookAtAll) {
            TakeInAllLocked();
            lookAtAll = false;
        }
        const int timeoutMs = acceptStalled ? 100 : -1;
        const bool reading = !paused;
        lock.unlock();
        int n = 0;
        if (reading) {
            n = ::epoll_wait(drainSet.get(), events, kMaxEvents, timeoutMs);
        } else {
            // Leaves the connections unread until Read makes room.
            pollfd p{wakeFd.get(), POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) > 0) {
                events[0].data.fd = wakeFd.get();
                n = 1;
            }
        }
        lock.lock();
        if (stopping) {
            break;
        }
        int kept = 0;
        for (int i = 0; i < n; ++i) {
            if (events[i].data.fd == wakeFd.get()) {
                std::uint64_t count = 0;
                (void)!::read(wakeFd.get(), &count, sizeof count);
                lookAtAll = true;  // done at the top, with every socket
            } else {
                events[kept++] = events[i];
            }
        }
        if (!lookAtAll) {
            FinishTakeInLocked(TakeInLocked(events, kept));
        }
    }
}

void MailslotReader::Impl::Unlink() {
    FolderLock lock(folder);
    struct stat st {};
    // Only our own socket file: a later reader may have replaced it.
    if (::lstat(path.c_str(), &st) == 0 && st.st_dev == device && st.st_ino == inode) {
        ::unlink(path.c_str());
    }
}

std::unique_ptr<MailslotReader> MailslotReader::Create(std::string_view slotName,
                                                       SlotError* error) {
    return Create(slotName, Options{}, error);
}

std::unique_ptr<MailslotReader> MailslotReader::Create(std::string_view slotName,
                                                       const Options& options, SlotError* error) {
    std::vector<std::string> folders;
    auto path = ResolveSlot(slotName, true, error, &folders);
    if (!path) {
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->path = *path;
    impl->folders = std::move(folders);
    impl->folder = detail::ParentFolder(*path);
    impl->maxBytes = std::max<std::size_t>(options.maxQueuedBytes, 1);
    impl->maxMessages = std::max<std::size_t>(options.maxQueuedMessages, 1);
    impl->receiveBuffer.resize(MailslotWriter::kMaxMessageSize);

    FolderLock folderLock(impl->folder);
    impl->listenFd = UniqueFd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    impl->wakeFd = UniqueFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    impl->interruptFd = UniqueFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    impl->waitSet = UniqueFd(::epoll_create1(EPOLL_CLOEXEC));
    impl->drainSet = UniqueFd(::epoll_create1(EPOLL_CLOEXEC));
    const auto add = [](const UniqueFd& set, const UniqueFd& fd) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd.get();
        return ::epoll_ctl(set.get(), EPOLL_CTL_ADD, fd.get(), &event) == 0;
    };
    if (!folderLock.held() || !impl->listenFd || !impl->wakeFd || !impl->interruptFd ||
        !impl->waitSet || !impl->drainSet || !add(impl->waitSet, impl->interruptFd) ||
        !add(impl->drainSet, impl->wakeFd)) {
        SetError(error, SlotError::Io);
        return nullptr;
    }
    struct stat st {};
    if (const SlotError bound = BindAndListen(impl->listenFd.get(), impl->path, &st);
        bound != SlotError::None) {
        SetError(error, bound);
        return nullptr;
    }
    impl->device = st.st_dev;
    impl->inode = st.st_ino;
    impl->listenWatched = impl->Watch(impl->listenFd.get());
    if (!impl->listenWatched) {
        ::unlink(impl->path.c_str());
        SetError(error, SlotError::Io);
        return nullptr;
    }
    Impl* raw = impl.get();
    impl->thread = std::thread([raw] { raw->ThreadMain(); });
    SetError(error, SlotError::None);
    return std::unique_ptr<MailslotReader>(new MailslotReader(std::move(impl)));
}

MailslotReader::MailslotReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

MailslotReader::~MailslotReader() {
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->stopping = true;
    }
    Wake(impl_->wakeFd.get());
    impl_->thread.join();
    impl_->arrived.notify_all();
    for (const Impl::Connection& c : impl_->connections) {
        ::close(c.fd);
    }
    impl_->listenFd.Reset();
    impl_->Unlink();
}

void MailslotReader::Info(std::size_t* waitingCount, std::size_t* nextSize) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Everything already written sits in a connection's buffer or in the
    // accept queue; take it all in so the answer is exact.
    impl_->TakeInReadyLocked();
    if (waitingCount) {
        *waitingCount = impl_->queue.size();
    }
    if (nextSize) {
        *nextSize = impl_->queue.empty() ? 0 : impl_->queue.front().size();
    }
}

std::optional<std::vector<std::uint8_t>> MailslotReader::Read() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (impl_->queue.empty()) {
        impl_->TakeInReadyLocked();
        if (impl_->queue.empty()) {
            return std::nullopt;
        }
    }
    std::vector<std::uint8_t> message = std::move(impl_->queue.front());
    impl_->queue.pop_front();
    impl_->queuedBytes -= message.size();
    if (impl_->paused && !impl_->AtBound()) {
        impl_->paused = false;  // room again: let the drain thread read on
        Wake(impl_->wakeFd.get());
    }
    return message;
}

std::optional<std::size_t> MailslotReader::Read(void* buffer, std::size_t capacity) {
    auto message = Read();
    if (!message) {
        return std::nullopt;
    }
    std::size_t size = std::min(capacity, message->size());
    if (size > 0) {
        std::memcpy(buffer, message->data(), size);
    }
    return size;
}

bool MailslotReader::WaitForMessage(std::chrono::milliseconds timeout) {
    return WaitForMessageUntil(std::chrono::steady_clock::now() + timeout);
}

bool MailslotReader::WaitForMessageUntil(std::chrono::steady_clock::time_point deadline) {
    using SteadyClock = std::chrono::steady_clock;
    Impl& d = *impl_;
    std::unique_lock<std::mutex> lock(d.mutex);
    ++d.waiters;
    // No look before the wait: the wait itself ends at once when a socket
    // holds something.
    while (d.queue.empty() && !d.interrupted) {
        const SteadyClock::time_point now = SteadyClock::now();
        if (now >= deadline) {
            break;
        }
        if (d.watching) {
            // Another thread watches the sockets and tells what it takes in.
            d.arrived.wait_until(lock, deadline);
            continue;
        }
        d.watching = true;
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - now);
        const timespec timeout{static_cast<time_t>(left.count() / 1'000'000'000),
                               static_cast<long>(left.count() % 1'000'000'000)};
        epoll_event events[Impl::kMaxEvents];
        lock.unlock();
        int n = WaitOnSet(d.waitSet.get(), events, Impl::kMaxEvents, timeout);
        const int failure = n < 0 ? errno : 0;
        lock.lock();
        d.watching = false;
        if (d.kicked) {
            // Whatever the kick was for is looked at below, under the lock:
            // left set, it would end the next wait for nothing.
            std::uint64_t count = 0;
            (void)!::read(d.interruptFd.get(), &count, sizeof count);
            d.kicked = false;
        }
        n = std::max(n, 0);
        int kept = 0;
        for (int i = 0; i < n; ++i) {
            if (events[i].data.fd != d.interruptFd.get()) {
                events[kept++] = events[i];
            }
        }
        bool gotAny = d.TakeInLocked(events, kept);
        if (kept == Impl::kMaxEvents) {
            gotAny = d.TakeInReadyLocked() || gotAny;
        }
        d.FinishTakeInLocked(gotAny);
        if (failure != 0 && failure != EINTR) {
            // The drain thread still takes everything in.
            d.arrived.wait_until(lock, deadline);
        }
    }
    --d.waiters;
    if (d.waiters > 0) {
        d.arrived.notify_all();  // one of them watches the sockets now
    }
    // Whatever ended the wait, the caller looks at everything again.
    d.interrupted = false;
    return !d.queue.empty();
}

void MailslotReader::Interrupt() {
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->interrupted = true;
        if (impl_->watching) {
            impl_->Kick();
        }
    }
    impl_->arrived.notify_all();
}

const std::string& MailslotReader::path() const {
    return impl_->path;
}

namespace {

using Upkeep = MailslotReader::Upkeep;

Upkeep Trouble(std::string problem, std::string remedy) {
    return {Upkeep::State::Trouble, std::move(problem), std::move(remedy)};
}

// Why a folder cannot hold the slot, and what mends it. A folder that is
// removed is made again, closed to others.
Upkeep FolderTrouble(FolderState state, const std::string& folder, int error) {
    const std::string removeIt = "remove it, and it is made again";
    switch (state) {
        case FolderState::Private:
        case FolderState::Missing:
            break;
        case FolderState::Link:
            return Trouble(folder + " is a symbolic link", removeIt);
        case FolderState::NotAFolder:
            return Trouble(folder + " is not a folder", removeIt);
        case FolderState::NotOurs:
            return Trouble(folder + " belongs to another user", removeIt);
        case FolderState::OpenToOthers:
            return Trouble(folder + " is open to other users", "close it with chmod 700 " + folder);
        case FolderState::Unusable:
            break;
    }
    return Trouble(folder + " cannot be made or read: " + std::strerror(error), "");
}

}  // namespace

MailslotReader::Upkeep MailslotReader::KeepInPlace() {
    Impl& d = *impl_;
    for (std::size_t i = 0; i < d.folders.size(); ++i) {
        // Only the root may need its parents made.
        const FolderState state = KeepFolder(d.folders[i], i == 0);
        if (state != FolderState::Private) {
            return FolderTrouble(state, d.folders[i], errno);
        }
    }
    struct stat st {};
    const auto ours = [&] {
        return ::lstat(d.path.c_str(), &st) == 0 && st.st_dev == d.device && st.st_ino == d.inode;
    };
    if (ours()) {
        return {};
    }
    // Looked at again under the lock that keeps two slot owners apart.
    FolderLock folderLock(d.folder);
    if (ours()) {
        return {};
    }
    switch (Probe(d.path)) {
        case PathState::Missing:
        case PathState::Stale:
            break;
        case PathState::Live:
            return Trouble("another program listens at " + d.path,
                           "end that program, and it is made again");
        case PathState::Foreign:
            return Trouble(d.path + " is not a mailslot", "remove it, and it is made again");
    }
    UniqueFd fresh(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!folderLock.held() || !fresh) {
        return Trouble(d.path + " cannot be made: " + std::strerror(errno), "");
    }
    if (const SlotError bound = BindAndListen(fresh.get(), d.path, &st); bound != SlotError::None) {
        return Trouble(d.path + " cannot be made: " + SlotErrorText(bound), "");
    }
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        // Writers that reached the old socket before its file went are
        // served; then the new one takes its descriptor's number, so no set
        // ever names a number that is free for reuse.
        d.TakeInAllLocked();
        if (d.listenWatched) {
            d.Unwatch(d.listenFd.get());
            d.listenWatched = false;
        }
        if (::dup3(fresh.get(), d.listenFd.get(), O_CLOEXEC) < 0) {
            ::unlink(d.path.c_str());
            return Trouble(d.path + " cannot be made: " + std::strerror(errno), "");
        }
        d.acceptStalled = false;
        d.listenWatched = d.Watch(d.listenFd.get());
        d.device = st.st_dev;
        d.inode = st.st_ino;
    }
    return {Upkeep::State::Remade, "", ""};
}

void MailslotReader::AcceptOnlyFrom(int pid) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->onlyPid = pid;
    for (Impl::Connection& c : impl_->connections) {
        if (!c.closed && c.pid != pid) {
            impl_->CloseLocked(c);
            impl_->NoteRefusalLocked(c.pid, ::geteuid());
            std::fprintf(stderr, "mailslot %s: dropped a writer, process %d (only %d may write)\n",
                         impl_->path.c_str(), static_cast<int>(c.pid), pid);
        }
    }
    impl_->FinishTakeInLocked(false);
}

std::uint64_t MailslotReader::refusedPeers() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->refused;
}

std::vector<MailslotReader::RefusedWriter> MailslotReader::TakeRefusedWriters() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->TakeInReadyLocked();  // connections waiting to be accepted count too
    return std::exchange(impl_->refusals, {});
}

// ---------------------------------------------------------------------------
// Writer

struct MailslotWriter::Impl {
    std::string path;
    UniqueFd fd;
    std::atomic<std::uint64_t> drops{0};
};

std::unique_ptr<MailslotWriter> MailslotWriter::Open(std::string_view slotName, SlotError* error) {
    auto path = ResolveSlot(slotName, false, error);
    if (!path) {
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->path = *path;
    impl->fd = UniqueFd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!impl->fd) {
        SetError(error, SlotError::Io);
        return nullptr;
    }
    // A reader whose accept queue is full refuses a non-blocking connect at
    // once; a few quick tries give a busy reader its chance, while one that
    // never accepts costs the caller (the hub's poll) only kOpenWait.
    int result = ConnectTo(impl->fd.get(), impl->path);
    const auto deadline = std::chrono::steady_clock::now() + kOpenWait;
    while (result == EAGAIN && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        result = ConnectTo(impl->fd.get(), impl->path);
    }
    switch (result) {
        case 0:
            break;
        case ENOENT:
        case ECONNREFUSED:
        case ENOTDIR:
            SetError(error, SlotError::NotFound);
            return nullptr;
        case EAGAIN:
        case EINPROGRESS:
        case ETIMEDOUT:
            SetError(error, SlotError::Full);
            return nullptr;
        default:
            SetError(error, SlotError::Io);
            return nullptr;
    }
    // The largest message must fit the send buffer, with room for a few.
    int wanted = static_cast<int>(4 * kMaxMessageSize);
    int have = 0;
    socklen_t length = sizeof have;
    if (::getsockopt(impl->fd.get(), SOL_SOCKET, SO_SNDBUF, &have, &length) == 0 && have < wanted) {
        ::setsockopt(impl->fd.get(), SOL_SOCKET, SO_SNDBUF, &wanted, sizeof wanted);
    }
    SetError(error, SlotError::None);
    return std::unique_ptr<MailslotWriter>(new MailslotWriter(std::move(impl)));
}

MailslotWriter::MailslotWriter(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

MailslotWriter::~MailslotWriter() = default;

SlotError MailslotWriter::Write(const void* data, std::size_t size,
                                std::chrono::milliseconds wait) {
    if (size == 0) {
        return SlotError::Io;  // an empty message would read as the end of the connection
    }
    if (size > kMaxMessageSize) {
        return SlotError::TooLarge;
    }
    using SteadyClock = std::chrono::steady_clock;
    const SteadyClock::time_point deadline = SteadyClock::now() + wait;
    // One send is one whole message, so concurrent writers need no lock.
    for (;;) {
        if (::send(impl_->fd.get(), data, size, MSG_NOSIGNAL | MSG_DONTWAIT) >= 0) {
            return SlotError::None;
        }
        switch (errno) {
            case EINTR:
                continue;
            case EAGAIN:
#if EWOULDBLOCK != EAGAIN
            case EWOULDBLOCK:
#endif
            case ENOBUFS:
                break;
            case EPIPE:
            case ECONNRESET:
            case ENOTCONN:
            case ECONNREFUSED:
                return SlotError::ReaderGone;
            case EMSGSIZE:
                return SlotError::TooLarge;
            default:
                return SlotError::Io;
        }
        auto left = deadline - SteadyClock::now();
        if (left <= SteadyClock::duration::zero()) {
            impl_->drops.fetch_add(1, std::memory_order_relaxed);
            return SlotError::Full;
        }
        auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        timespec timeout{static_cast<time_t>(ns / 1'000'000'000),
                         static_cast<long>(ns % 1'000'000'000)};
        pollfd p{impl_->fd.get(), POLLOUT, 0};
        // Whatever poll says, the next send tells: room, a gone reader, or
        // still full (then the deadline decides).
        ::ppoll(&p, 1, &timeout, nullptr);
    }
}

std::uint64_t MailslotWriter::drops() const {
    return impl_->drops.load(std::memory_order_relaxed);
}

const std::string& MailslotWriter::path() const {
    return impl_->path;
}

bool MailslotWriter::ReaderGone() const {
    // A hang-up is reported whatever events are asked for; no wait.
    pollfd p{impl_->fd.get(), 0, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR)) != 0;
}

std::optional<int> MailslotWriter::ReaderProcess() const {
    // For a connection to a listening socket the peer's credentials are
    // those of the process that called listen(): the slot's owner.
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(impl_->fd.get(), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 ||
        peer.pid <= 0) {
        return std::nullopt;
    }
    return static_cast<int>(peer.pid);
}

}  // namespace qx::platform
