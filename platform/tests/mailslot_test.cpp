#include "platform/mailslot.h"

#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/tests/scratch.h"
#include "tests/kit/wait.h"

namespace qx::platform {
namespace {

using namespace std::chrono_literals;
using kit::ScopedEnv;
using kit::ScratchDir;

constexpr const char* kSlot = "\\\\.\\mailslot\\RVC\\TestSlot";
constexpr auto kPatient = 5s;  // for writes that must not fail, even under sanitizers

class MailslotTest : public ::testing::Test {
  protected:
    std::string Root() const { return dir / "slots"; }
    std::string SlotFile() const { return Root() + "/rvc/testslot"; }

    ScratchDir dir;
    ScopedEnv env{"QX_MAILSLOT_DIR", dir / "slots"};
};

SlotError Send(MailslotWriter& writer, const std::string& text,
               std::chrono::milliseconds wait = kPatient) {
    return writer.Write(text.data(), text.size(), wait);
}

std::string Take(MailslotReader& reader) {
    auto message = reader.Read();
    return message ? std::string(message->begin(), message->end()) : "<none>";
}

std::pair<std::size_t, std::size_t> InfoOf(MailslotReader& reader) {
    std::size_t count = 99, next = 99;
    reader.Info(&count, &next);
    return {count, next};
}

using Info = std::pair<std::size_t, std::size_t>;

// Waits for `text`, which another thread sends `after` the wait began, and
// takes it.
std::string WaitForLateMessage(MailslotReader& reader, MailslotWriter& writer,
                               const std::string& text, std::chrono::milliseconds after) {
    std::thread late([&] {
        std::this_thread::sleep_for(after);
        Send(writer, text);
    });
    const bool woken = reader.WaitForMessage(kPatient);
    late.join();
    return woken ? Take(reader) : "<no wake>";
}

sockaddr_un AddressOf(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    return addr;
}

TEST_F(MailslotTest, KeepsBoundariesAndCountsExactly) {
    auto reader = MailslotReader::Create(kSlot);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->path(), SlotFile());
    // Slot names ignore case.
    auto writer = MailslotWriter::Open("\\\\.\\MAILSLOT\\rvc\\testSLOT");
    ASSERT_TRUE(writer);

    std::string record(4000, 'x');
    record.front() = 'B';
    record.back() = 'E';
    std::string largest(MailslotWriter::kMaxMessageSize, 'm');
    for (const std::string& m : {std::string("a"), record, std::string("ccc"), largest}) {
        ASSERT_EQ(Send(*writer, m), SlotError::None);
    }
    // Asked at once, without waiting for the reader's thread.
    EXPECT_EQ(InfoOf(*reader), Info(4, 1));
    EXPECT_EQ(Take(*reader), "a");
    EXPECT_EQ(InfoOf(*reader), Info(3, 4000));
    EXPECT_EQ(Take(*reader), record);
    EXPECT_EQ(InfoOf(*reader), Info(2, 3));

    char small[2];
    EXPECT_EQ(reader->Read(small, sizeof small), std::optional<std::size_t>(2));
    EXPECT_EQ(std::string(small, 2), "cc");  // cut, and the rest is gone with it
    EXPECT_EQ(InfoOf(*reader), Info(1, largest.size()));
    EXPECT_EQ(Take(*reader), largest);
    EXPECT_EQ(InfoOf(*reader), Info(0, 0));
    EXPECT_FALSE(reader->Read());
}

TEST_F(MailslotTest, CountsMessagesFromEveryWriter) {
    auto reader = MailslotReader::Create(kSlot);
    ASSERT_TRUE(reader);
    std::vector<std::unique_ptr<MailslotWriter>> writers;
    for (int i = 0; i < 5; ++i) {
        writers.push_back(MailslotWriter::Open(kSlot));
        ASSERT_TRUE(writers.back());
        ASSERT_EQ(Send(*writers.back(), std::string(static_cast<std::size_t>(i + 1), 'w')),
                  SlotError::None);
    }
    std::size_t count = 0;
    reader->Info(&count, nullptr);
    EXPECT_EQ(count, 5u);
    // A writer that closes right after writing loses nothing.
    writers.clear();
    std::size_t total = 0;
    while (auto m = reader->Read()) {
        total += m->size();
    }
    EXPECT_EQ(total, 1u + 2 + 3 + 4 + 5);
}

TEST_F(MailslotTest, NamesMapToSafePaths) {
    struct Case {
        const char* name;
        const char* relative;  // nullptr: refused
    };
    const std::string tooLong(120, 'n');
    const std::string longName = std::string("\\\\.\\mailslot\\rvc\\") + tooLong;
    const Case cases[] = {
        {"\\\\.\\mailslot\\RVC\\RVCManager", "rvc/rvcmanager"},
        {"\\\\.\\MailSlot\\rvc\\KV2200TOOL042", "rvc/kv2200tool042"},
        {"\\\\.\\mailslot\\a.b_c-d", "a.b_c-d"},
        {"", nullptr},
        {"\\\\.\\mailslot\\", nullptr},
        {"\\\\.\\mailslot\\RVC\\", nullptr},
        {"\\\\.\\mailslot\\RVC\\\\x", nullptr},
        {"\\\\.\\mailslot\\..\\x", nullptr},
        {"\\\\.\\mailslot\\rvc\\.", nullptr},
        {"\\\\.\\mailslot\\rvc\\a b", nullptr},
        {"\\\\.\\mailslot\\rvc/../../etc", nullptr},
        {"\\\\.\\mailslot\\rvc\\caf\xE9", nullptr},
        {"\\\\.\\pipe\\rvc", nullptr},
        {"mailslot\\rvc\\x", nullptr},
        {longName.c_str(), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SlotError error = SlotError::None;
        auto path = MailslotPath(c.name, &error);
        if (c.relative) {
            EXPECT_EQ(path, Root() + "/" + c.relative);
            EXPECT_EQ(error, SlotError::None);
            continue;
        }
        EXPECT_FALSE(path);
        EXPECT_EQ(error, SlotError::InvalidName);
        EXPECT_FALSE(MailslotReader::Create(c.name, &error));
        EXPECT_EQ(error, SlotError::InvalidName);
        EXPECT_FALSE(MailslotWriter::Open(c.name, &error));
        EXPECT_EQ(error, SlotError::InvalidName);
    }
}

TEST_F(MailslotTest, OpeningAMissingSlotFails) {
    SlotError error = SlotError::None;
    EXPECT_FALSE(MailslotWriter::Open(kSlot, &error));
    EXPECT_EQ(error, SlotError::NotFound);

    // Its folder exists now, the slot still does not.
    auto other = MailslotReader::Create("\\\\.\\mailslot\\RVC\\Other");
    ASSERT_TRUE(other);
    EXPECT_FALSE(MailslotWriter::Open(kSlot, &error));
    EXPECT_EQ(error, SlotError::NotFound);
}

// Something listening at a slot's path that never takes a connection: its
// accept queue fills, and every further open must fail fast rather than
// hold the caller (the hub's poll serves every module).
TEST_F(MailslotTest, OpeningASlotThatNeverAcceptsFailsFast) {
    auto folder = MailslotReader::Create("\\\\.\\mailslot\\RVC\\Other");  // makes the folder
    ASSERT_TRUE(folder);
    int listener = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un addr = AddressOf(SlotFile());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    std::vector<int> queued;
    for (int i = 0; i < 64; ++i) {
        int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd);
            break;
        }
        queued.push_back(fd);
    }
    for (int k = 0; k < 5; ++k) {
        const auto start = std::chrono::steady_clock::now();
        SlotError error = SlotError::None;
        EXPECT_FALSE(MailslotWriter::Open(kSlot, &error));
        EXPECT_EQ(error, SlotError::Full);
        // Bounded by kOpenWait, not by the reader: far below a second
        // however loaded the machine, where a blocked open never returns.
        EXPECT_LT(std::chrono::steady_clock::now() - start, kit::Patient(1s));
    }
    for (int fd : queued) {
        ::close(fd);
    }
    ::close(listener);
}

TEST_F(MailslotTest, ReplacesAStaleSocketButNotALiveSlot) {
    auto first = MailslotReader::Create(kSlot);
    ASSERT_TRUE(first);
    SlotError error = SlotError::None;
    EXPECT_FALSE(MailslotReader::Create(kSlot, &error));
    EXPECT_EQ(error, SlotError::Exists);
    auto writer = MailslotWriter::Open(kSlot);
    ASSERT_TRUE(writer);
    EXPECT_EQ(Send(*writer, "still here"), SlotError::None);
    EXPECT_EQ(Take(*first), "still here");

    // The owner removes its file when it closes.
    first.reset();
    struct stat st {};
    EXPECT_NE(::lstat(SlotFile().c_str(), &st), 0);
    EXPECT_FALSE(MailslotWriter::Open(kSlot, &error));
    EXPECT_EQ(error, SlotError::NotFound);

    // A reader that died leaves a socket file nobody answers.
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un addr = AddressOf(SlotFile());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
    auto second = MailslotReader::Create(kSlot, &error);
    ASSERT_TRUE(second) << SlotErrorText(error);
    writer = MailslotWriter::Open(kSlot);
    ASSERT_TRUE(writer);
    EXPECT_EQ(Send(*writer, "new owner"), SlotError::None);
    EXPECT_EQ(Take(*second), "new owner");
}

TEST_F(MailslotTest, LeavesAFileThatIsNotASocketAlone) {
    ASSERT_TRUE(MailslotRoot());
    ASSERT_EQ(::mkdir((Root() + "/rvc").c_str(), 0700), 0);
    std::ofstream(SlotFile()) << "keep me";
    SlotError error = SlotError::None;
    EXPECT_FALSE(MailslotReader::Create(kSlot, &error));
    EXPECT_NE(error, SlotError::None);
    std::ifstream in(SlotFile());
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "keep me");
}

TEST_F(MailslotTest, SlowReaderLosesNothing) {
    // A reader that has never waited, and one that waited once and is busy
    // since: either way its writer finds room.
    for (const bool waitedBefore : {false, true}) {
        SCOPED_TRACE(waitedBefore ? "after a wait" : "never waited");
        auto reader = MailslotReader::Create(kSlot);
        auto writer = MailslotWriter::Open(kSlot);
        ASSERT_TRUE(reader && writer);
        if (waitedBefore) {
            EXPECT_EQ(WaitForLateMessage(*reader, *writer, "first", 20ms), "first");
        }
        constexpr int kCount = 3000;
        for (int i = 0; i < kCount; ++i) {
            std::string m = "record " + std::to_string(i) + std::string(100, '.');
            // Far less than the bound a writer is given, so a reader that
            // left its messages in the kernel's buffer would cost drops.
            ASSERT_EQ(Send(*writer, m, kit::Patient(1s)), SlotError::None) << i;
        }
        EXPECT_EQ(writer->drops(), 0u);
        std::size_t count = 0;
        reader->Info(&count, nullptr);
        EXPECT_EQ(count, static_cast<std::size_t>(kCount));
        for (int i = 0; i < kCount; ++i) {
            ASSERT_EQ(Take(*reader), "record " + std::to_string(i) + std::string(100, '.'));
        }
    }
}

TEST_F(MailslotTest, FullReaderFailsWritesWithinTheirBound) {
    MailslotReader::Options small;
    small.maxQueuedMessages = 4;
    auto reader = MailslotReader::Create(kSlot, small);
    auto writer = MailslotWriter::Open(kSlot);
    ASSERT_TRUE(reader && writer);

    const std::string message(1000, 'f');
    int accepted = 0;
    SlotError last = SlotError::None;
    auto took = std::chrono::steady_clock::duration::zero();
    while (accepted < 100000) {
        auto start = std::chrono::steady_clock::now();
        last = Send(*writer, message, 10ms);
        took = std::chrono::steady_clock::now() - start;
        if (last != SlotError::None) {
            break;
        }
        ++accepted;
    }
    ASSERT_EQ(last, SlotError::Full);
    EXPECT_GE(took, 10ms);
    EXPECT_LT(took, 1s);
    EXPECT_EQ(writer->drops(), 1u);

    // Every accepted message is still there, and reading makes room again.
    int read = 0;
    while (reader->Read()) {
        ++read;
    }
    EXPECT_EQ(read, accepted);
    EXPECT_EQ(Send(*writer, message), SlotError::None);
    EXPECT_TRUE(reader->WaitForMessage(kPatient));
    EXPECT_EQ(writer->drops(), 1u);
}

// More writers with something to say than one look at the sockets names,
// while the queue is at its bound: the count comes back, and every message
// is read in the end, each writer's in order.
TEST_F(MailslotTest, ManyWritersBeyondTheBoundAreAllRead) {
    MailslotReader::Options small;
    small.maxQueuedMessages = 4;
    auto reader = MailslotReader::Create(kSlot, small);
    ASSERT_TRUE(reader);
    constexpr int kWriters = 40;
    std::vector<std::unique_ptr<MailslotWriter>> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.push_back(MailslotWriter::Open(kSlot));
        ASSERT_TRUE(writers.back());
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(Send(*writers.back(), std::to_string(w) + ":" + std::to_string(i)),
                      SlotError::None);
        }
    }
    EXPECT_EQ(InfoOf(*reader).first, 4u);
    std::vector<int> next(kWriters, 0);
    int read = 0;
    while (read < 2 * kWriters && reader->WaitForMessage(kPatient)) {
        const std::string m = Take(*reader);
        const std::size_t colon = m.find(':');
        ASSERT_NE(colon, std::string::npos) << m;
        const int w = std::stoi(m.substr(0, colon));
        EXPECT_EQ(std::stoi(m.substr(colon + 1)), next[static_cast<std::size_t>(w)]++) << m;
        ++read;
    }
    EXPECT_EQ(read, 2 * kWriters);
}

std::size_t OpenDescriptors() {
    const std::filesystem::directory_iterator fds("/proc/self/fd");
    return static_cast<std::size_t>(std::distance(begin(fds), end(fds)));
}

// Writers that each say one thing and go, far more than one look at the
// sockets names, while the owner waits on its slot as the hub does: every
// message is read, every connection released at once, and the slot still
// serves. Then the same with the queue at its bound: writers that went with
// nothing unread are released all the same.
TEST_F(MailslotTest, ConnectionsThatCloseAreReleasedWhateverTheirNumber) {
    constexpr int kWriters = 300;
    // Every writer opened and heard from before any goes, then all go.
    const auto flood = [&](bool say) {
        std::vector<std::unique_ptr<MailslotWriter>> writers;
        for (int w = 0; w < kWriters; ++w) {
            writers.push_back(MailslotWriter::Open(kSlot));
            ASSERT_TRUE(writers.back()) << w;
            if (say) {
                ASSERT_EQ(Send(*writers.back(), "junk"), SlotError::None) << w;
            }
        }
    };
    {
        auto reader = MailslotReader::Create(kSlot);
        ASSERT_TRUE(reader);
        const std::size_t before = OpenDescriptors();
        std::atomic<int> read{0};
        std::atomic<bool> stop{false};
        std::thread owner([&] {
            while (!stop.load()) {
                if (reader->WaitForMessage(20ms)) {
                    while (reader->Read()) {
                        ++read;
                    }
                }
            }
        });
        flood(true);
        EXPECT_TRUE(kit::WaitUntil([&] { return read.load() == kWriters; }, kit::Patient(10s)))
            << read.load();
        EXPECT_TRUE(kit::WaitUntil([&] { return OpenDescriptors() == before; }, kit::Patient(10s)))
            << OpenDescriptors() - before << " held";
        stop = true;
        owner.join();
    }

    // The queue at its bound, its owner asking how much waits.
    MailslotReader::Options small;
    small.maxQueuedMessages = 2;
    auto reader = MailslotReader::Create(kSlot, small);
    ASSERT_TRUE(reader);
    auto keeper = MailslotWriter::Open(kSlot);
    ASSERT_TRUE(keeper);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(Send(*keeper, "kept " + std::to_string(i)), SlotError::None);
    }
    ASSERT_TRUE(kit::WaitUntil([&] { return InfoOf(*reader).first == 2u; }, kit::Patient(5s)));
    const std::size_t withKeeper = OpenDescriptors();
    flood(false);
    EXPECT_TRUE(kit::WaitUntil(
        [&] {
            reader->Info(nullptr, nullptr);
            return OpenDescriptors() == withKeeper;
        },
        kit::Patient(10s)))
        << OpenDescriptors() - withKeeper << " held at the bound";
    // Nothing the keeper said was lost on the way.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(reader->WaitForMessage(kPatient));
        EXPECT_EQ(Take(*reader), "kept " + std::to_string(i));
    }
}

TEST_F(MailslotTest, ClosedReaderIsReportedAsGone) {
    auto reader = MailslotReader::Create(kSlot);
    auto writer = MailslotWriter::Open(kSlot);
    ASSERT_TRUE(reader && writer);
    EXPECT_EQ(Send(*writer, "one"), SlotError::None);
    reader.reset();
    EXPECT_EQ(Send(*writer, "two"), SlotError::ReaderGone);
    EXPECT_EQ(writer->drops(), 0u);

    // A new reader at the same name is a new slot: the old writer stays gone.
    reader = MailslotReader::Create(kSlot);
    ASSERT_TRUE(reader);
    EXPECT_EQ(Send(*writer, "three"), SlotError::ReaderGone);
}

TEST_F(MailslotTest, RefusesMessagesItCannotCarry) {
    auto reader = MailslotReader::Create(kSlot);
    auto writer = MailslotWriter::Open(kSlot);
    ASSERT_TRUE(reader && writer);
    std::string tooBig(MailslotWriter::kMaxMessageSize + 1, 'b');
    EXPECT_EQ(Send(*writer, tooBig), SlotError::TooLarge);
    EXPECT_EQ(writer->Write("", 0), SlotError::Io);
    EXPECT_EQ(InfoOf(*reader), Info(0, 0));
    EXPECT_EQ(writer->drops(), 0u);
}

TEST_F(MailslotTest, OneWriterServesManyThreads) {
    auto reader = MailslotReader::Create(kSlot);
    auto writer = MailslotWriter::Open(kSlot);
    ASSERT_TRUE(reader && writer);
    constexpr int kThreads = 4;
    constexpr int kEach = 500;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                std::string m = std::to_string(t) + ":" + std::to_string(i);
                if (Send(*writer, m) != SlotError::None) {
                    ++failures;
                }
            }
        });
    }
    // Read while they write.
    std::vector<int> next(kThreads, 0);
    int received = 0;
    while (received < kThreads * kEach && reader->WaitForMessage(kPatient)) {
        std::string m = Take(*reader);
        std::size_t colon = m.find(':');
        ASSERT_NE(colon, std::string::npos) << m;
        int t = std::stoi(m.substr(0, colon));
        ASSERT_EQ(std::stoi(m.substr(colon + 1)), next[t]++) << "order of thread " << t;
        ++received;
    }
    for (auto& th : threads) {
        th.join();
    }
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(received, kThreads * kEach);
}

TEST_F(MailslotTest, WaitForMessageWakesOnArrival) {
    auto reader = MailslotReader::Create(kSlot);
    auto writer = MailslotWriter::Open(kSlot);
    ASSERT_TRUE(reader && writer);
    EXPECT_FALSE(reader->WaitForMessage(20ms));
    EXPECT_EQ(WaitForLateMessage(*reader, *writer, "late", 50ms), "late");
}

// A reader that waits on its slot instead of polling it loses no time: a
// message, or its owner's Interrupt, ends a long wait as it happens.
TEST_F(MailslotTest, AWaitEndsAtOnceForAMessageOrAnInterrupt) {
    using Clock = std::chrono::steady_clock;
    auto reader = MailslotReader::Create(kSlot);
    auto writer = MailslotWriter::Open(kSlot);
    ASSERT_TRUE(reader && writer);
    std::unique_ptr<MailslotWriter> newcomer;
    struct Case {
        const char* what;
        std::function<void()> act;
        bool message;
    };
    const Case cases[] = {
        {"a message", [&] { Send(*writer, "now"); }, true},
        {"a writer that connects meanwhile",
         [&] {
             newcomer = MailslotWriter::Open(kSlot);
             if (newcomer) {
                 Send(*newcomer, "now");
             }
         },
         true},
        // Taken in by the other thread: the waiter still learns of it.
        {"a message another thread counts first",
         [&] {
             Send(*writer, "now");
             InfoOf(*reader);
         },
         true},
        {"interrupted", [&] { reader->Interrupt(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::atomic<bool> waiting{false};
        std::atomic<bool> got{false};
        std::atomic<Clock::time_point::rep> ended{0};
        std::thread waiter([&] {
            waiting = true;
            got = reader->WaitForMessageUntil(Clock::now() + 10 * kPatient);
            ended = Clock::now().time_since_epoch().count();
        });
        EXPECT_TRUE(kit::WaitUntil([&] { return waiting.load(); }, kPatient));
        const auto sent = Clock::now();
        c.act();
        waiter.join();
        const auto took = Clock::time_point(Clock::duration(ended.load())) - sent;
        EXPECT_LT(took, kit::Patient(50ms));
        EXPECT_EQ(got.load(), c.message);
        if (c.message) {
            EXPECT_EQ(Take(*reader), "now");
        }
    }
    // An interrupt with no one waiting ends the next wait, once.
    reader->Interrupt();
    EXPECT_FALSE(reader->WaitForMessageUntil(Clock::now() + 10 * kPatient));
    ASSERT_EQ(Send(*writer, "after"), SlotError::None);
    EXPECT_TRUE(reader->WaitForMessage(kPatient));
    EXPECT_EQ(Take(*reader), "after");
}

// A message ends every wait, not only that of the thread that takes it in.
TEST_F(MailslotTest, AMessageEndsEveryWait) {
    using Clock = std::chrono::steady_clock;
    auto reader = MailslotReader::Create(kSlot);
    auto writer = MailslotWriter::Open(kSlot);
    ASSERT_TRUE(reader && writer);
    std::atomic<int> waiting{0};
    std::atomic<int> got{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.emplace_back([&] {
            ++waiting;
            if (reader->WaitForMessageUntil(Clock::now() + 10 * kPatient)) {
                ++got;
            }
        });
    }
    ASSERT_TRUE(kit::WaitUntil([&] { return waiting.load() == 3; }, kPatient));
    ASSERT_EQ(Send(*writer, "all"), SlotError::None);
    EXPECT_TRUE(kit::WaitUntil([&] { return got.load() == 3; }, kit::Patient(1s)));
    for (auto& t : waiters) {
        t.join();
    }
    EXPECT_EQ(Take(*reader), "all");
}

// Voluntary context switches of the threads named `name` in this process:
// how often they were put to sleep, so woken.
long WakeUps(const std::string& name) {
    long total = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string comm;
        std::getline(std::ifstream(task.path() / "comm"), comm);
        if (comm != name) {
            continue;
        }
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
                total += std::stol(line.substr(line.find(':') + 1));
            }
        }
    }
    return total;
}

// A message that arrives while the owner waits costs one wake-up, the
// waiting thread's: the reader's own thread, there for the owner's busy
// spells, sleeps on.
TEST_F(MailslotTest, AMessageForAWaitingOwnerWakesOnlyTheOwner) {
    auto reader = MailslotReader::Create(kSlot);
    auto writer = MailslotWriter::Open(kSlot);
    ASSERT_TRUE(reader && writer);
    constexpr int kMessages = 60;
    std::atomic<int> got{0};
    std::thread owner([&] {
        while (got.load() < kMessages && reader->WaitForMessage(10 * kPatient)) {
            while (reader->Read()) {
                ++got;
            }
        }
    });
    ASSERT_TRUE(kit::WaitUntil([&] { return WakeUps("qx-slot-drain") > 0; }, kPatient))
        << "the reader's thread has its name";
    const long before = WakeUps("qx-slot-drain");
    for (int i = 0; i < kMessages; ++i) {
        ASSERT_EQ(Send(*writer, "m" + std::to_string(i)), SlotError::None);
        // The owner is back in its wait by the next one, as a rule.
        ASSERT_TRUE(kit::WaitUntil([&] { return got.load() == i + 1; }, kPatient)) << i;
    }
    owner.join();
    // Woken for each one before; a few that beat the owner back are fine.
    EXPECT_LT(WakeUps("qx-slot-drain") - before, kMessages / 3);
}

// The folder that holds the slots decides who can pose as the hub.
TEST_F(MailslotTest, RootFolderMustBePrivate) {
    SlotError error = SlotError::None;
    // Missing: made, parents too, closed to others.
    {
        ScopedEnv nested("QX_MAILSLOT_DIR", dir / "a/b/slots");
        EXPECT_EQ(MailslotRoot(&error), dir / "a/b/slots");
        struct stat st {};
        ASSERT_EQ(::stat((dir / "a/b/slots").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    // Trailing slashes do not matter.
    {
        ScopedEnv slash("QX_MAILSLOT_DIR", dir / "slots/");
        EXPECT_EQ(MailslotRoot(), Root());
    }
    ASSERT_EQ(::mkdir((dir / "real").c_str(), 0700), 0);
    ASSERT_EQ(::symlink((dir / "real").c_str(), (dir / "link").c_str()), 0);
    ASSERT_EQ(::mkdir((dir / "shared").c_str(), 0700), 0);
    ASSERT_EQ(::chmod((dir / "shared").c_str(), 0770), 0);
    ASSERT_EQ(::mkdir((dir / "foreign").c_str(), 0700), 0);
    std::string foreign = dir / "foreign";
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    } else {
        foreign = "/";  // owned by root
    }
    for (const std::string& unsafe : {dir / "link", dir / "shared", foreign}) {
        SCOPED_TRACE(unsafe);
        ScopedEnv bad("QX_MAILSLOT_DIR", unsafe);
        EXPECT_FALSE(MailslotRoot(&error));
        EXPECT_EQ(error, SlotError::RootUnsafe);
        EXPECT_FALSE(MailslotReader::Create(kSlot, &error));
        EXPECT_EQ(error, SlotError::RootUnsafe);
        EXPECT_FALSE(MailslotWriter::Open(kSlot, &error));
        EXPECT_EQ(error, SlotError::RootUnsafe);
    }
}

// Every folder between the root and a slot is held to the root's rule, for
// the reader that makes the slot and for the writer that opens it: another
// user who can write into the folder can put a slot of theirs in its place.
TEST_F(MailslotTest, SubfoldersMustBePrivateToMakeOrOpenASlot) {
    ASSERT_TRUE(MailslotRoot());
    const std::string sub = Root() + "/rvc";
    ASSERT_EQ(::mkdir((dir / "real").c_str(), 0700), 0);
    struct Case {
        const char* what;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"a link", [&] { ASSERT_EQ(::symlink((dir / "real").c_str(), sub.c_str()), 0); }},
        {"open to all",
         [&] {
             ASSERT_EQ(::mkdir(sub.c_str(), 0700), 0);
             ASSERT_EQ(::chmod(sub.c_str(), 0777), 0);
         }},
        {"open to the group",
         [&] {
             ASSERT_EQ(::mkdir(sub.c_str(), 0700), 0);
             ASSERT_EQ(::chmod(sub.c_str(), 0750), 0);
         }},
        {"a file", [&] { std::ofstream(sub) << "x"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(sub);
        ASSERT_NO_FATAL_FAILURE(c.make());
        SlotError error = SlotError::None;
        EXPECT_FALSE(MailslotReader::Create(kSlot, &error));
        EXPECT_EQ(error, SlotError::RootUnsafe);
        EXPECT_FALSE(MailslotWriter::Open(kSlot, &error));
        EXPECT_EQ(error, SlotError::RootUnsafe);
    }
    // A slot made in a private folder cannot be opened once the folder is
    // opened to others; a missing folder is a slot nobody reads.
    std::filesystem::remove_all(sub);
    auto reader = MailslotReader::Create(kSlot);
    ASSERT_TRUE(reader);
    ASSERT_TRUE(MailslotWriter::Open(kSlot));
    ASSERT_EQ(::chmod(sub.c_str(), 0777), 0);
    SlotError error = SlotError::None;
    EXPECT_FALSE(MailslotWriter::Open(kSlot, &error));
    EXPECT_EQ(error, SlotError::RootUnsafe);
    reader.reset();
    std::filesystem::remove_all(sub);
    EXPECT_FALSE(MailslotWriter::Open(kSlot, &error));
    EXPECT_EQ(error, SlotError::NotFound);
}

// A slot whose socket file or folder is removed while it runs (a cleaner of
// temporary files) is made again, its open connections kept; one whose
// folder is opened to others, or whose path holds something else, is left
// alone and said, until that is mended.
TEST_F(MailslotTest, KeepsItsPathWhereThatIsSafe) {
    using State = MailslotReader::Upkeep::State;
    const std::string rvc = Root() + "/rvc";
    std::unique_ptr<MailslotReader> other;  // a second slot listening at the path
    struct Case {
        const char* what;
        std::function<void()> damage;
        MailslotReader::Upkeep found;
        std::function<void()> mend;  // none: nothing to mend
        State afterMend;
    };
    const Case cases[] = {
        {"untouched", [] {}, {}, nullptr, State::Intact},
        {"socket file removed",
         [&] { ASSERT_EQ(::unlink(SlotFile().c_str()), 0); },
         {State::Remade, "", ""},
         nullptr,
         State::Intact},
        {"folder removed",
         [&] { std::filesystem::remove_all(rvc); },
         {State::Remade, "", ""},
         nullptr,
         State::Intact},
        {"root removed",
         [&] { std::filesystem::remove_all(Root()); },
         {State::Remade, "", ""},
         nullptr,
         State::Intact},
        {"a dead reader's socket file in its place",
         [&] {
             ASSERT_EQ(::unlink(SlotFile().c_str()), 0);
             int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
             sockaddr_un addr = AddressOf(SlotFile());
             ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
             ::close(fd);
         },
         {State::Remade, "", ""},
         nullptr,
         State::Intact},
        {"folder opened to others",
         [&] { ASSERT_EQ(::chmod(rvc.c_str(), 0755), 0); },
         {State::Trouble, rvc + " is open to other users", "close it with chmod 700 " + rvc},
         [&] { ASSERT_EQ(::chmod(rvc.c_str(), 0700), 0); },
         State::Intact},
        {"root opened to the group, socket file removed",
         [&] {
             ASSERT_EQ(::unlink(SlotFile().c_str()), 0);
             ASSERT_EQ(::chmod(Root().c_str(), 0770), 0);
         },
         {State::Trouble, Root() + " is open to other users", "close it with chmod 700 " + Root()},
         [&] { ASSERT_EQ(::chmod(Root().c_str(), 0700), 0); },
         State::Remade},
        {"folder replaced by a link",
         [&] {
             std::filesystem::remove_all(rvc);
             ASSERT_EQ(::mkdir((dir / "real").c_str(), 0700), 0);
             ASSERT_EQ(::symlink((dir / "real").c_str(), rvc.c_str()), 0);
         },
         {State::Trouble, rvc + " is a symbolic link", "remove it, and it is made again"},
         [&] {
             ASSERT_EQ(::unlink(rvc.c_str()), 0);
             std::filesystem::remove_all(dir / "real");
         },
         State::Remade},
        {"a file in the socket's place",
         [&] {
             ASSERT_EQ(::unlink(SlotFile().c_str()), 0);
             std::ofstream(SlotFile()) << "x";
         },
         {State::Trouble, SlotFile() + " is not a mailslot", "remove it, and it is made again"},
         [&] { ASSERT_EQ(::unlink(SlotFile().c_str()), 0); },
         State::Remade},
        {"another slot listening in its place",
         [&] {
             ASSERT_EQ(::unlink(SlotFile().c_str()), 0);
             other = MailslotReader::Create(kSlot);
             ASSERT_TRUE(other);
         },
         {State::Trouble, "another program listens at " + SlotFile(),
          "end that program, and it is made again"},
         [&] { other.reset(); },
         State::Remade},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(Root());
        auto reader = MailslotReader::Create(kSlot);
        ASSERT_TRUE(reader);
        auto before = MailslotWriter::Open(kSlot);
        ASSERT_TRUE(before);
        ASSERT_NO_FATAL_FAILURE(c.damage());

        EXPECT_EQ(reader->KeepInPlace(), c.found);
        if (c.mend) {
            EXPECT_EQ(reader->KeepInPlace(), c.found) << "said again while it lasts";
            ASSERT_NO_FATAL_FAILURE(c.mend());
            EXPECT_EQ(reader->KeepInPlace().state, c.afterMend);
        }
        EXPECT_EQ(reader->KeepInPlace(), MailslotReader::Upkeep{});
        struct stat st {};
        ASSERT_EQ(::lstat(rvc.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        ASSERT_EQ(::lstat(Root().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);

        // The writer that was there goes on; a new one reaches the same
        // slot, and the reader's own thread takes it in.
        EXPECT_EQ(Send(*before, "kept"), SlotError::None);
        EXPECT_EQ(Take(*reader), "kept");
        auto after = MailslotWriter::Open(kSlot);
        ASSERT_TRUE(after);
        EXPECT_EQ(Send(*after, "new"), SlotError::None);
        EXPECT_TRUE(reader->WaitForMessage(kPatient));
        EXPECT_EQ(Take(*reader), "new");

        // Closing removes the file it made last.
        reader.reset();
        EXPECT_NE(::lstat(SlotFile().c_str(), &st), 0);
    }
}

TEST_F(MailslotTest, RootFollowsTheRuntimeFolder) {
    ScopedEnv noOverride("QX_MAILSLOT_DIR", std::nullopt);
    ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path());
    EXPECT_EQ(MailslotRoot(), dir / "qx-mailslot");
}

TEST_F(MailslotTest, IgnoresWritersOfAnotherUser) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "acting as another user needs root";
    }
    testing::Signal go;
    const std::string path = SlotFile();
    // Forked before the reader's thread exists.
    pid_t child = testing::StartChild([&] {
        if (!go.Await()) {
            return 10;
        }
        // Another effective user, but still allowed into our folder by its
        // file-system id, so only the reader's own check can stop it.
        if (::setresuid(0, 65534, 0) != 0) {
            return 11;
        }
        ::setfsuid(0);
        int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un addr = AddressOf(path);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            return 12;
        }
        (void)::send(fd, "intruder", 8, MSG_NOSIGNAL);
        ::close(fd);
        return 0;
    });
    auto reader = MailslotReader::Create(kSlot);
    ASSERT_TRUE(reader);
    go.Post();
    EXPECT_EQ(testing::WaitChild(child), 0);
    EXPECT_EQ(InfoOf(*reader), Info(0, 0));
    // Said once, for the owner's log.
    EXPECT_EQ(reader->refusedPeers(), 1u);
    EXPECT_EQ(reader->TakeRefusedWriters(),
              (std::vector<MailslotReader::RefusedWriter>{{static_cast<int>(child), 65534u}}));
    EXPECT_TRUE(reader->TakeRefusedWriters().empty());

    auto writer = MailslotWriter::Open(kSlot);
    ASSERT_TRUE(writer);
    EXPECT_EQ(Send(*writer, "friend"), SlotError::None);
    EXPECT_EQ(Take(*reader), "friend");
}

TEST_F(MailslotTest, AcceptsOnlyTheProcessItWasToldOf) {
    constexpr const char* kHubSlot = "\\\\.\\mailslot\\RVC\\Hub";
    testing::Signal go, ready, done;
    // The "hub": forked before this process has any reader thread.
    pid_t hub = testing::StartChild([&] {
        if (!go.Await()) {
            return 10;
        }
        auto own = MailslotReader::Create(kHubSlot);
        ready.Post();
        if (!own || !go.Await()) {
            return 11;
        }
        auto module = MailslotWriter::Open(kSlot);
        if (!module || Send(*module, "from the hub") != SlotError::None) {
            return 12;
        }
        return done.Await() ? 0 : 13;
    });
    auto reader = MailslotReader::Create(kSlot);
    ASSERT_TRUE(reader);
    auto early = MailslotWriter::Open(kSlot);
    ASSERT_TRUE(early);
    ASSERT_EQ(Send(*early, "early"), SlotError::None);
    EXPECT_EQ(InfoOf(*reader), Info(1, 5)) << "anyone of the user writes until told otherwise";
    EXPECT_EQ(Take(*reader), "early");

    go.Post();
    ASSERT_TRUE(ready.Await());
    auto toHub = MailslotWriter::Open(kHubSlot);
    ASSERT_TRUE(toHub);
    std::optional<int> hubPid = toHub->ReaderProcess();
    EXPECT_EQ(hubPid, hub) << "the slot's owner, learnt from the connection";
    reader->AcceptOnlyFrom(hubPid.value_or(-1));

    auto intruder = MailslotWriter::Open(kSlot);
    if (intruder) {
        (void)Send(*intruder, "intruder", 100ms);
    }
    (void)Send(*early, "late", 100ms);
    go.Post();
    EXPECT_TRUE(reader->WaitForMessage(kPatient));
    EXPECT_EQ(Take(*reader), "from the hub");
    done.Post();
    EXPECT_EQ(testing::WaitChild(hub), 0);
    EXPECT_FALSE(reader->WaitForMessage(50ms));
    EXPECT_EQ(reader->refusedPeers(), 2u) << "the early writer and the intruder";
    auto own = MailslotWriter::Open(kSlot);
    EXPECT_TRUE(own && own->ReaderProcess() == ::getpid());
}

}  // namespace
}  // namespace qx::platform
