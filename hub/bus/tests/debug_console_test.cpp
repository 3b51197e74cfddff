// The developer console over real TCP connections on loopback.
#include "hub/bus/debug_console.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "hub/bus/tests/console_fixture.h"
#include "tests/kit/sanitizers.h"
#include "tests/kit/wait.h"

namespace qx::hub {

namespace {

using namespace std::chrono_literals;

}  // namespace

// The console is still there for the next client: it answers a listing.
void ConsoleTest::ExpectServesANewClient() {
    EXPECT_TRUE(debugConsole->running());
    auto next = Connect();
    next->Send("?\n");
    const std::string listing = next->Read(20);
    EXPECT_EQ(listing.rfind("Available Commands", 0), 0u) << listing;
}

namespace {

TEST_F(ConsoleTest, CommandsAndTheirTexts) {
    Command echo(*debugConsole, "echo");  // the base command shows its parameter
    ProductId(0x42, "Maker*Inverter*SN1*7*");
    DmRv(0x42, 0xF5, 66);
    clock.AdvanceSeconds(3);
    const std::string devs =
        "Nodes\n\r"
        "  42 [ 66]  3 sec Maker Inverter SN1 7 \n\r"
        "Devices\n\r"
        "  SA: 42 [ 66]  DSA: 42 [ 66]   3 sec  ID:1 Inverter\n\r";
    const std::string listing = "Available Commands\n\rdevs\n\recho\n\rslots\n\r";

    struct Case {
        std::string sent;
        std::string answer;
    };
    const Case cases[] = {
        {"?\n", listing},
        {"? whatever follows\n", listing},
        {"echo one two\n", "param=one two\n"},
        {"echo\n", "param=\n"},
        {"echo \n", "param=\n"},
        {"DEVS\n", "Unrecognized command: DEVS\n\r"},
        {"no such thing here\n", "Unrecognized command: no such thing here\n\r"},
        {"devs\r\n", devs},  // the second line end finds an empty line
        {"devs extra words\n", devs},
        // Any byte outside 0x20-0x7F ends a line.
        {"echo a\xE9"
         "echo b\t\n",
         "param=a\nparam=b\n"},
        // 127 characters run; 130 lose their first 128.
        {"echo " + std::string(122, 'x') + "\n", "param=" + std::string(122, 'x') + "\n"},
        {std::string(128, 'x') + "ab\n", "Unrecognized command: ab\n\r"},
    };
    auto client = Connect();
    for (const Case& c : cases) {
        client->Send(c.sent);
        EXPECT_EQ(client->Read(c.answer.size()), c.answer) << c.sent;
    }
    EXPECT_EQ(client->ReadFor(50ms), "") << "nothing more";

    client->Send("slots\n");
    const std::string slotsReport = "RVCManager    RVC overruns=0 \r\n";
    EXPECT_EQ(client->Read(slotsReport.size()), slotsReport);

    // A bus diagnostic printed on another thread reaches the client too.
    std::thread([&] {
        transmitter->SendFromHub(mailslot::EncodeSendFrame(0x40000, 6, Bytes{}));
    }).join();
    const std::string refusal = "Send Tx Error\r\n   40000 Len:0  Data:00 00 00 00\r\n";
    EXPECT_EQ(client->Read(refusal.size()), refusal);
}

TEST_F(ConsoleTest, TheSlotsReportListsClientsAndActiveAddresses) {
    auto module = Register("CONSOLEMOD");
    AddFilter(*module, mailslot::kAddSAFilter, 0x42);
    Frame(0x1FFB7, 0x42, {1});
    Frame(0x1FFB7, 0x42, {1});
    manager->UpdateStatistics();
    Frame(0x1FFB7, 0x42, {1});
    auto client = Connect();
    client->Send("slots\n");
    const std::string expected =
        "RVCManager    RVC overruns=0 \r\n"
        "42:1 "
        "Client ID: 0001  Slot: CONSOLEMOD  Handle: 00000001\r\n"
        "  Raw Filters\r\n"
        "  Cooked Filters\r\n"
        "    0002 == 0002  Address: 42\r\n";
    EXPECT_EQ(client->Read(expected.size()), expected);
}

TEST_F(ConsoleTest, ALaterCommandOfTheSameNameTakesThePlace) {
    std::string ran;
    auto first = std::make_unique<Command>(*debugConsole, "run",
                                           [&](const std::string& p) { ran += "1" + p; });
    Command second(*debugConsole, "run", [&](const std::string& p) { ran += "2" + p; });
    debugConsole->Dispatch("run a");
    first.reset();  // the earlier one leaving does not take the later one with it
    debugConsole->Dispatch("run b");
    EXPECT_EQ(ran, "2a2b");
}

// A command can be run the moment it enters the map and until it has left
// it: the console never finds one half made or half freed.
TEST_F(ConsoleTest, ACommandIsRunWholeWhileItIsMadeAndFreed) {
    auto client = Connect();
    std::atomic<bool> done{false};
    std::atomic<int> ran{0};
    std::thread caller([&] {
        while (!done.load()) {
            debugConsole->Dispatch("late");
        }
    });
    for (int i = 0; i < 50; ++i) {
        const int before = ran.load();
        Command late(*debugConsole, "late", [&](const std::string&) {
            console.Write("ran\n");
            ++ran;
        });
        EXPECT_TRUE(qx::kit::WaitUntil([&] { return ran.load() > before; }));
    }
    done = true;
    caller.join();
    client->ShutdownWrite();
    const std::string text = client->ReadToEnd(qx::kit::Patient(5s));
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.front() == '\r') {
            line.erase(0, 1);
        }
        EXPECT_TRUE(line == "ran" || line == "Unrecognized command: late") << line;
    }
}

TEST_F(ConsoleTest, OneClientAtATimeThenTheNext) {
    Command echo(*debugConsole, "echo");
    auto first = Connect();
    ConsoleClient second(debugConsole->port());
    ASSERT_TRUE(second.connected()) << "waits in the backlog";
    second.Send("?\n");
    EXPECT_EQ(second.ReadFor(100ms), "");

    // The first one's last command is answered before its connection ends.
    first->Send("echo bye\n");
    first->ShutdownWrite();
    EXPECT_EQ(first->ReadToEnd(), "param=bye\n");

    const std::string listing = "Available Commands\n\rdevs\n\recho\n\rslots\n\r";
    EXPECT_EQ(second.Read(listing.size()), listing);
    EXPECT_TRUE(debugConsole->running());
}

TEST_F(ConsoleTest, StopsAndJoinsWhetherWaitingOrServing) {
    for (const bool serving : {false, true}) {
        std::unique_ptr<ConsoleClient> client;
        if (serving) {
            client = Connect();
        }
        const auto start = std::chrono::steady_clock::now();
        slots.reset();
        list.reset();
        debugConsole.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - start, qx::kit::Patient(1s)) << serving;
        if (client) {
            EXPECT_FALSE(console.attached()) << "detached before it went";
            EXPECT_EQ(client->ReadToEnd(), "") << "the connection is closed";
        }
        StartConsole(DebugConsole::Options{});
    }
}

TEST_F(ConsoleTest, SwitchedOffItListensNowhereAndDiscardsEverything) {
    std::uint16_t port = 0;
    {
        auto probe = qx::platform::TcpListener::ListenLoopback(0);
        ASSERT_TRUE(probe);
        port = probe->port();
    }
    slots.reset();
    list.reset();
    debugConsole.reset();
    settings.store().WriteDword("Quexarion", "DebugPortEnabled", 0);
    DebugConsole::Options options;
    options.port = port;
    DebugConsole off(settings.store(), console, options);
    EXPECT_FALSE(off.running());
    EXPECT_EQ(off.port(), 0);
    ConsoleClient client(port);
    EXPECT_FALSE(client.connected());

    console.Attach(nullptr);
    EXPECT_EQ(console.Printf("%s", "lost"), 0);

    // Only the value 1 switches it on.
    settings.store().WriteDword("Quexarion", "DebugPortEnabled", 2);
    DebugConsole two(settings.store(), console, options);
    EXPECT_FALSE(two.running());
}

TEST_F(ConsoleTest, TextsFromManyThreadsArriveWhole) {
    auto client = Connect();
    constexpr int kThreads = 4;
    constexpr int kTexts = 200;
    std::vector<std::thread> printers;
    for (int t = 0; t < kThreads; ++t) {
        printers.emplace_back([&, t] {
            for (int i = 0; i < kTexts; ++i) {
                console.Printf("<%d:%03d:%s>\r\n", t, i, std::string(100, 'a' + t).c_str());
            }
        });
    }
    for (auto& p : printers) {
        p.join();
    }
    constexpr std::size_t kLine = 1 + 1 + 1 + 3 + 1 + 100 + 1 + 2;
    const std::string text = client->Read(kThreads * kTexts * kLine);
    ASSERT_EQ(text.size(), kThreads * kTexts * kLine);
    std::set<std::string> seen;
    for (std::size_t at = 0; at < text.size(); at += kLine) {
        const std::string line = text.substr(at, kLine);
        const int t = line[1] - '0';
        ASSERT_EQ(line.substr(6), ":" + std::string(100, 'a' + t) + ">\r\n") << line;
        seen.insert(line.substr(0, 6));
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kTexts));
    EXPECT_EQ(debugConsole->droppedTexts(), 0u);
}

TEST_F(ConsoleTest, AnOverlongTextIsCut) {
    auto client = Connect();
    const std::string relay(100 * 1024, 'r');
    console.Printf("Relay said: %s\r\n", relay.c_str());
    const std::string text = client->Read(64 * 1024);
    EXPECT_EQ(text, "Relay said: " + relay.substr(0, 64 * 1024 - 12));
    EXPECT_EQ(client->ReadFor(50ms), "");
    EXPECT_EQ(debugConsole->cutTexts(), 1u);
}

// A small queue is used round and round: texts of every length start and
// end at every place in it, and each arrives whole and in order.
TEST_F(ConsoleTest, TextsGoRoundASmallQueueWhole) {
    DebugConsole::Options options;
    options.queueTexts = 3;
    options.queueBytes = 50;
    StartConsole(options);
    auto client = Connect();
    for (int i = 0; i < 200; ++i) {
        std::string text(static_cast<std::size_t>(i * 7 % 45 + 1), static_cast<char>('a' + i % 26));
        text.back() = static_cast<char>('0' + i % 10);
        ASSERT_EQ(console.Write(text), static_cast<int>(text.size()));
        ASSERT_EQ(client->Read(text.size()), text) << i;
    }
    EXPECT_EQ(console.Write(std::string(51, 'x')), 51) << "handed on";
    EXPECT_EQ(console.Write("end"), 3);
    EXPECT_EQ(client->Read(3), "end") << "too long for the queue: dropped";
    EXPECT_EQ(debugConsole->droppedTexts(), 1u);
}

// A bus diagnostic on every frame, printed on the frame path.
class PrintingSink : public CookedFrameSink {
  public:
    explicit PrintingSink(ConsoleOutput& console) : console_(console) {}
    void OnFrame(const rvc::CookedFrameRecord& record) override {
        console_.Printf("frame %05X from %02X %s\r\n", static_cast<unsigned>(record.dgn),
                        record.source, std::string(300, '.').c_str());
    }

  private:
    ConsoleOutput& console_;
};

// The calling thread's count of waits: each time it went to sleep (on a
// lock, a socket, a time-out). Being preempted, or a virtual machine's
// processor being taken away, does not count, so a frame that was merely
// slow on a loaded machine is not taken for one that waited.
long Waits() {
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

TEST_F(ConsoleTest, AClientThatNeverReadsDoesNotSlowIntake) {
    // A print that waited for the client would hold its frame for the whole
    // send time-out before the connection counted as broken; one that
    // waited for the console thread (which runs at the lowest priority)
    // could wait for as long as a loaded machine keeps that thread off the
    // processor.
    // The time-out is long enough that the bound below, half of it, holds
    // for a frame kept off the processor by a loaded machine.
    DebugConsole::Options options;
    options.sendTimeout = qx::kit::Patient(2s);
    StartConsole(options);
    manager->RemoveScriptSink(&script);  // it would keep every frame
    PrintingSink printer(console);
    manager->AddScriptSink(&printer);
    auto client = Connect(4096);  // and never reads

    // Frames keep coming until the stalled connection has failed a send.
    std::uint32_t frames = 0;
    auto longestWait = std::chrono::steady_clock::duration::zero();
    const auto limit = std::chrono::steady_clock::now() + 60s;
    while (!debugConsole->sendFailed() && std::chrono::steady_clock::now() < limit) {
        const long waits = Waits();
        const auto before = std::chrono::steady_clock::now();
        Frame(0x1FFB7, static_cast<std::uint8_t>(frames), {1, 2, 3});
        const auto took = std::chrono::steady_clock::now() - before;
        if (Waits() != waits) {
            longestWait = std::max(longestWait, took);
        }
        ++frames;
    }
    manager->RemoveScriptSink(&printer);

    EXPECT_TRUE(debugConsole->sendFailed());
    EXPECT_TRUE(qx::kit::WaitUntil([&] { return !debugConsole->clientConnected(); }));
    EXPECT_FALSE(console.attached());
    EXPECT_GT(debugConsole->droppedTexts(), 0u) << "a full queue drops";
#if !defined(QX_UNDER_TSAN)  // its own locks stand between any two threads
    EXPECT_LT(longestWait, options.sendTimeout / 2) << "no frame waited for the console";
#endif
    EXPECT_EQ(manager->Totals().framesSinceStep, frames);
    ExpectServesANewClient();
}

// A client that asks for a report and goes away before reading it, or
// whose connection breaks, costs only its own connection.
TEST_F(ConsoleTest, AClientThatLeavesWithoutReadingIsDroppedAndTheConsoleListensOn) {
    auto module = Register("REPORTED");
    for (int round = 0; round < 3; ++round) {
        auto client = Connect();
        client->Send("slots\n");
        client.reset();  // closes with the answer unread
        ASSERT_TRUE(qx::kit::WaitUntil([&] { return !debugConsole->clientConnected(); }));
    }
    ExpectServesANewClient();
}

// Out of descriptors when a client connects: the console waits and takes
// the connection once there is room again, instead of ending.
TEST_F(ConsoleTest, AFailedAcceptIsTriedAgain) {
#ifdef QX_UBSAN
    // UBSan's type check probes each new vtable through a pipe; with no
    // descriptor left it reports every object it meets as bad. The normal
    // and ThreadSanitizer builds run this test.
    GTEST_SKIP() << "UBSan's type check needs free descriptors";
#endif
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    const auto port = debugConsole->port();
    std::optional<ConsoleClient> client;
    // Another thread of the process may hold a descriptor for a moment and
    // leave the client none: the whole step is tried again then.
    for (int attempt = 0; attempt < 5 && !(client && client->connected()); ++attempt) {
        client.reset();
        std::vector<int> fillers;
        {
            // A limit a little above what is open now, then every descriptor
            // but one taken; the client's socket takes that one.
            rlimit low = saved;
            int highest = ::dup(0);
            ::close(highest);
            low.rlim_cur = static_cast<rlim_t>(highest + 16);
            ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
            for (int fd; (fd = ::dup(0)) >= 0;) {
                fillers.push_back(fd);
            }
            ::close(fillers.back());
            fillers.pop_back();
        }
        client.emplace(port);
        std::this_thread::sleep_for(50ms);  // several accepts fail meanwhile
        for (int fd : fillers) {
            ::close(fd);
        }
        ::setrlimit(RLIMIT_NOFILE, &saved);
    }
    ASSERT_TRUE(client && client->connected());
    EXPECT_TRUE(debugConsole->running());
    client->Send("?\n");
    EXPECT_NE(client->Read(20).find("Available Commands"), std::string::npos);
}

}  // namespace

}  // namespace qx::hub
