// Latency from an adapter's bytes to a module's record: frame lines written
// to a ZT-series adapter's pseudo-terminal at a steady rate, read back as
// raw records from a registered module's slot. A minimal relay (the same
// pseudo-terminal read, one record per line to a slot) is measured in the
// same run as the yardstick, and the hub once more while another module has
// stopped reading. Prints the figures; fails only when frames are lost.
//
// Usage: qx_hub_latency_bench [seconds per run] [frames per second]
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hub/adapters/adapter_settings.h"
#include "hub/adapters/zt_series_conduit.h"
#include "hub/bus/console_output.h"
#include "hub/bus/rvc_manager.h"
#include "hub/bus/tests/mailslot_root.h"
#include "platform/mailslot.h"
#include "platform/message_notifier.h"
#include "platform/settings.h"
#include "platform/tests/pty_pair.h"

namespace qx::hub {

namespace {

using Clock = std::chrono::steady_clock;
using qx::platform::MailslotReader;
using qx::platform::MailslotWriter;

// A single MailslotRootForTests serves the whole run; RunHub keeps its settings file under root's
// path.
const MailslotRootForTests root;

// Prints each box's caption and text to stderr instead of showing it, so a failed open is visible
// and nothing waits for a reply.
class QuietNotifier : public qx::platform::MessageNotifier {
  public:
    void ShowMessage(const qx::platform::OkBox& box) override {
        std::fprintf(stderr, "%s: %s\n", box.caption.c_str(), box.text.c_str());
    }
};

// Answers the hub's adapter queries until stopped.
class ZtAnswers {
  public:
    // The thread starts in the initialiser list. It uses master_ and stop_, which are declared
    // before thread_ and so are already set.
    explicit ZtAnswers(int master) : master_(master), thread_([this] { Run(); }) {}
    ~ZtAnswers() {
        stop_.store(true);
        thread_.join();
    }

  private:
    // Gathers bytes into lines ending in '\n' and answers the three queries it knows; any other
    // line is dropped without an answer. The 20 ms poll bounds how long the destructor waits for
    // the thread to see stop_.
    void Run() {
        std::string line;
        char buffer[512];
        while (!stop_.load()) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) {
                continue;
            }
            // A failed read returns -1, which skips the loop.
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            for (ssize_t i = 0; i < n; ++i) {
                if (buffer[i] != '\n') {
                    line.push_back(buffer[i]);
                    continue;
                }
                std::string answer;
                if (line == "v:") {
                    answer = "QME0000001\r\n";
                } else if (line == "i?") {
                    answer = "i=BENCH001\r\n";
                } else if (line == "b?") {
                    answer = "b=100\r\n";
                }
                if (!answer.empty()) {
                    (void)!::write(master_, answer.data(), answer.size());
                }
                line.clear();
            }
        }
    }

    int master_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A module's slot, read by its own thread as a module's parser would: it
// notes when each frame (numbered by its time stamp) arrived.
class TimedModule {
  public:
    // arrived_ has one default time point per frame, and Measure reads a default as a frame that
    // did not arrive.
    TimedModule(const std::string& name, std::size_t frames)
        : slot_(MailslotReader::Create(mailslot::ClientSlotName(name))), arrived_(frames) {}
    ~TimedModule() { Stop(); }

    MailslotReader& slot() { return *slot_; }
    void Start() {
        thread_ = std::thread([this] { Run(); });
    }
    void Stop() {
        stop_.store(true);
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    const std::vector<Clock::time_point>& arrived() const { return arrived_; }

  private:
    // Drains every queued record after each wake. Records that do not decode, or whose timestamp
    // is past the frame count, are ignored. A frame that arrives twice keeps its later time.
    void Run() {
        while (!stop_.load()) {
            if (!slot_->WaitForMessage(std::chrono::milliseconds(20))) {
                continue;
            }
            while (auto record = slot_->Read()) {
                const Clock::time_point now = Clock::now();
                const auto raw = mailslot::DecodeRaw(*record);
                if (raw && raw->timestamp < arrived_.size()) {
                    arrived_[raw->timestamp] = now;
                }
            }
        }
    }

    std::unique_ptr<MailslotReader> slot_;
    std::vector<Clock::time_point> arrived_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct Figures {
    double medianMs = 0;
    double p99Ms = 0;
    double maxMs = 0;
    std::size_t lost = 0;
};

// Writes `frames` frame lines at `rate` per second; each carries its number
// as its time stamp.
std::vector<Clock::time_point> SendFrames(int master, std::size_t frames, unsigned rate) {
    // Paces frames by absolute deadlines from one start, so a late write does not push back the
    // ones after it. Example: at 2000 frames/s the step is 500,000 ns, so frame 4 is due 2 ms
    // after the start. The send time is taken before the write, so the write's own cost counts in
    // the latency.
    std::vector<Clock::time_point> sent(frames);
    const Clock::time_point start = Clock::now();
    const auto step = std::chrono::nanoseconds(1'000'000'000 / rate);
    for (std::size_t i = 0; i < frames; ++i) {
        std::this_thread::sleep_until(start + step * static_cast<long>(i));
        char line[64];
        const int n = std::snprintf(line, sizeof line, "R18FFB7420102030405060708,%zu\r\n", i);
        sent[i] = Clock::now();
        (void)!::write(master, line, static_cast<std::size_t>(n));
    }
    return sent;
}

// The module is stopped before arrived() is read, so no thread writes the vector during the read.
// Percentiles take the element at an index: with 1000 latencies, the median is index 500 and p99
// is index 990.
Figures Measure(const std::vector<Clock::time_point>& sent, TimedModule& module) {
    // Whatever is still on its way gets a moment.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    module.Stop();
    Figures figures;
    std::vector<double> latencies;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        if (module.arrived()[i] == Clock::time_point{}) {
            ++figures.lost;
        } else {
            latencies.push_back(
                std::chrono::duration<double, std::milli>(module.arrived()[i] - sent[i]).count());
        }
    }
    if (!latencies.empty()) {
        std::sort(latencies.begin(), latencies.end());
        figures.medianMs = latencies[latencies.size() / 2];
        figures.p99Ms = latencies[latencies.size() * 99 / 100];
        figures.maxMs = latencies.back();
    }
    return figures;
}

// The yardstick: read the pseudo-terminal, one raw record per frame line.
Figures RunRelay(std::size_t frames, unsigned rate) {
    qx::platform::testing::PtyPair pty;
    TimedModule module("RELAYED", frames);
    module.Start();
    // Opened after the TimedModule has created the slot it writes to.
    std::unique_ptr<MailslotWriter> out = MailslotWriter::Open(mailslot::ClientSlotName("RELAYED"));
    const int port = ::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    std::atomic<bool> stop{false};
    // Splitting on both '\r' and '\n' gives each CRLF-ended line an empty line after it. The empty
    // line has no comma and writes nothing. Only the number after the comma is parsed.
    std::thread relay([&] {
        std::string line;
        char buffer[1024];
        while (!stop.load()) {
            pollfd p{port, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) {
                continue;
            }
            const ssize_t n = ::read(port, buffer, sizeof buffer);
            for (ssize_t i = 0; i < n; ++i) {
                if (buffer[i] != '\r' && buffer[i] != '\n') {
                    line.push_back(buffer[i]);
                    continue;
                }
                if (const std::size_t comma = line.find(','); comma != std::string::npos) {
                    rvc::RawFrameRecord raw;
                    raw.timestamp = static_cast<std::uint32_t>(std::atoi(&line[comma + 1]));
                    raw.length = mailslot::kRawDataLength;
                    std::uint8_t record[mailslot::kRawRecordSize];
                    out->Write(record, mailslot::EncodeRaw(raw, record));
                }
                line.clear();
            }
        }
    });
    const auto sent = SendFrames(pty.master(), frames, rate);
    const Figures figures = Measure(sent, module);
    // The relay stops only after Measure, whose 200 ms grace lets the last lines through.
    stop.store(true);
    relay.join();
    ::close(port);
    return figures;
}

// Registers a module with the hub and gives it raw filters for every address.
void Register(RVCManager& manager, MailslotReader& slot, const std::string& name, int filters) {
    // PollMailslot follows each request, because RunHub creates the manager with startPoll off, so
    // the hub handles the request at once. A missing registration answer becomes token 0. Each
    // filter's reply is read and dropped, so the slot holds only frame records when timing starts.
    std::unique_ptr<MailslotWriter> hub = MailslotWriter::Open(mailslot::kServerSlotName);
    const auto request = mailslot::EncodeRegisterClient(name);
    hub->Write(request.data(), request.size());
    manager.PollMailslot();
    const auto token =
        mailslot::DecodeClientRegistered(slot.Read().value_or(std::vector<std::uint8_t>{}));
    for (int k = 0; k < filters; ++k) {
        const auto add =
            mailslot::EncodeAddressFilterRequest(mailslot::kAddRawFilter, token.value_or(0), 0xFF);
        hub->Write(add.data(), add.size());
        manager.PollMailslot();
        slot.Read();
    }
}

// The pseudo-terminal's slave path goes into QX_SERIAL_PORTS before the conduit opens, and
// ZtAnswers answers the hub's queries on the master end. With withStalledModule, STALLED's slot
// holds one message, is never read and gets four raw filters while TIMED is measured.
Figures RunHub(std::size_t frames, unsigned rate, bool withStalledModule) {
    qx::platform::testing::PtyPair pty;
    ZtAnswers adapter(pty.master());
    setenv("QX_SERIAL_PORTS", pty.slavePath().c_str(), 1);
    qx::platform::SettingsStore settings(root.path() + "/registry.txt");
    ConsoleOutput console;
    QuietNotifier notifier;
    AdapterSettings adapterSettings(settings);
    RVCManager::Options options;
    options.startPoll = false;
    RVCManager manager(settings, console, options);

    TimedModule module("TIMED", frames);
    Register(manager, module.slot(), "TIMED", 1);
    MailslotReader::Options tiny;
    tiny.maxQueuedMessages = 1;
    std::unique_ptr<MailslotReader> stalled;
    if (withStalledModule) {
        stalled = MailslotReader::Create(mailslot::ClientSlotName("STALLED"), tiny);
        Register(manager, *stalled, "STALLED", 4);
    }
    module.Start();

    Figures figures;
    {
        // The conduit lives in its own scope, so it is destroyed before DropAllClients runs.
        ZTSeriesConduit conduit(manager, console, notifier, adapterSettings, settings);
        // A loaded machine may miss the short identification window.
        bool open = false;
        for (int attempt = 0; attempt < 5 && !open; ++attempt) {
            open = conduit.Open();
        }
        if (!open) {
            std::fprintf(stderr, "the hub did not open the simulated adapter\n");
            // A failed open reports every frame lost, which makes main exit with 1.
            figures.lost = frames;
            return figures;
        }
        const auto sent = SendFrames(pty.master(), frames, rate);
        figures = Measure(sent, module);
        conduit.Stop();
    }
    manager.DropAllClients();
    return figures;
}

void Print(const char* what, const Figures& f) {
    std::printf("%-34s median %7.3f ms   p99 %7.3f ms   max %8.3f ms   lost %zu\n", what,
                f.medianMs, f.p99Ms, f.maxMs, f.lost);
}

}  // namespace

}  // namespace qx::hub

using namespace qx::hub;

// By default the run is 10 s at 2000 frames/s, which is 20000 frames. The three runs go one after
// another, each with its own pseudo-terminal.
int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    const unsigned rate = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 2000;
    const auto frames = static_cast<std::size_t>(seconds * rate);
    std::printf("Adapter bytes to a module's record, %zu frames at %u frames/s\n", frames, rate);
    const Figures relay = RunRelay(frames, rate);
    Print("minimal relay", relay);
    const Figures hub = RunHub(frames, rate, false);
    Print("hub, ZT-series adapter", hub);
    const Figures stalled = RunHub(frames, rate, true);
    Print("hub, another module not reading", stalled);
    // The ratio is printed only when the relay measured something, so it never divides by zero.
    if (relay.medianMs > 0) {
        std::printf("hub median / relay median: %.2f\n", hub.medianMs / relay.medianMs);
    }
    std::fflush(stdout);
    // The exit code is 1 when any run lost a frame, and 0 otherwise.
    return relay.lost + hub.lost + stalled.lost == 0 ? 0 : 1;
}
