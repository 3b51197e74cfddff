#include "hub/adapters/zt_series_conduit.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "hub/bus/console_output.h"
#include "hub/bus/rvc_manager.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "rvc/j1939.h"
#include "rvc/numbers.h"

namespace qx::hub {

using qx::platform::SerialPort;
using qx::platform::SleepMs;

namespace {

constexpr const char* kZtNotFound = "NOTFOUND";
constexpr const char* kZtIdentifyLine = "v:\n";
constexpr const char* kZtReleaseLine = "v.\n";
constexpr const char* kZtCreditsQuery = "b?\n";
constexpr const char* kZtIdentityQuery = "i?\n";

constexpr qx::platform::SerialSettings kZtLine{9600, 8, false, 1};
constexpr std::size_t kZtReadSize = 1024;
// Reads that fail this many times in a row (1 ms apart) mean the adapter
// has gone away: the reader stops instead of spinning on a dead port.
constexpr int kZtLostAfterFailures = 50;
// How long the reader waits for bytes before it looks at its stop flag.
constexpr int kZtReadWaitMs = 20;
// The writer's steps while it repeats something (the identity query, frames
// waiting for credits). With nothing to do it sleeps until a frame to send,
// a reply or the end of the session wakes it.
constexpr std::chrono::milliseconds kZtWriterStep{1};

using j1939::kMaxIdentifier;

// The adapter writes its hexadecimal digits in upper case only.
int ZtHexDigit(char c) {
    return platform::HexDigitValue(c, platform::HexLetters::UpperOnly);
}

bool IsZtDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

namespace zt {

std::optional<rvc::RawFrameRecord> ParseFrameLine(std::string_view line) {
    if (line.size() < 9 || line[0] != 'R') {
        return std::nullopt;
    }
    std::uint32_t identifier = 0;
    for (std::size_t i = 1; i <= 8; ++i) {
        const int digit = ZtHexDigit(line[i]);
        if (digit < 0) {
            return std::nullopt;
        }
        identifier = identifier << 4 | static_cast<std::uint32_t>(digit);
    }
    // A CAN identifier has 29 bits: wider digits are a corrupted line, and
    // cutting them off would make a frame of someone else's address.
    if (identifier > kMaxIdentifier) {
        return std::nullopt;
    }
    rvc::RawFrameRecord record;
    record.dgn = j1939::DgnOf(identifier);
    record.source = j1939::SourceOf(identifier);
    record.priority = j1939::PriorityOf(identifier);
    record.flag = j1939::ExtendedPageOf(identifier);
    std::string_view rest = line.substr(9);
    const std::size_t comma = rest.find(',');
    if (comma != std::string_view::npos) {
        const std::string_view stamp = rest.substr(comma + 1);
        std::uint64_t value = 0;
        for (char c : stamp) {
            if (!IsZtDigit(c)) {
                return std::nullopt;
            }
            value = value * 10 + static_cast<std::uint64_t>(c - '0');
            if (value > std::numeric_limits<std::uint32_t>::max()) {
                return std::nullopt;
            }
        }
        record.timestamp = static_cast<std::uint32_t>(value);
        rest = rest.substr(0, comma);
    }
    // Whole bytes only, at most a CAN frame's 8.
    if (rest.size() % 2 != 0 || rest.size() > 16) {
        return std::nullopt;
    }
    for (std::size_t at = 0; at < rest.size(); at += 2) {
        const int high = ZtHexDigit(rest[at]);
        const int low = ZtHexDigit(rest[at + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        record.data[record.length++] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return record;
}

std::optional<AdapterLine> ParseAdapterLine(std::string_view line) {
    AdapterLine parsed;
    if (std::optional<rvc::RawFrameRecord> frame = ParseFrameLine(line)) {
        parsed.frame = *frame;
        return parsed;
    }
    if (line.size() > 2 && line.starts_with("b=")) {
        std::int64_t value = 0;
        for (char c : line.substr(2)) {
            if (!IsZtDigit(c)) {
                return std::nullopt;
            }
            value = value * 10 + (c - '0');
            if (value > std::numeric_limits<std::int32_t>::max()) {
                return std::nullopt;
            }
        }
        parsed.kind = AdapterLine::Kind::Credits;
        parsed.number = static_cast<std::int32_t>(value);
        return parsed;
    }
    if (line == "c=250K" || line == "c=500K") {
        parsed.kind = AdapterLine::Kind::BitRate;
        parsed.number = line == "c=250K" ? AdapterSettings::kRate250k : AdapterSettings::kRate500k;
        return parsed;
    }
    if (line.size() == 10 && line.starts_with("i=")) {
        parsed.kind = AdapterLine::Kind::Identity;
        parsed.identity.assign(line.substr(2));
        return parsed;
    }
    return std::nullopt;
}

std::size_t NextLineStart(std::string_view line, std::size_t from) {
    for (std::size_t at = from; at < line.size(); ++at) {
        const char c = line[at];
        if (c == 'R' ||
            ((c == 'b' || c == 'c' || c == 'i') && at + 1 < line.size() && line[at + 1] == '=')) {
            return at;
        }
    }
    return std::string_view::npos;
}

std::string TransmitLine(const rvc::RawFrameRecord& frame) {
    const rvc::CheckedId id = rvc::MakeCheckedId(frame.priority, frame.dgn, frame.source);
    if (!id) {
        return {};
    }
    char text[1 + 8 + 16 + 2];
    int n = std::snprintf(text, sizeof text, "T%08X", *id.id);
    for (std::uint16_t i = 0; i < frame.length && i < 8; ++i) {
        n += std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), "%02X",
                           frame.data[i]);
    }
    text[n++] = '\n';
    return std::string(text, static_cast<std::size_t>(n));
}

}  // namespace zt

ZTSeriesConduit::ZTSeriesConduit(RVCManager& manager, ConsoleOutput& console,
                                 qx::platform::MessageNotifier& notifier,
                                 AdapterSettings& adapterSettings,
                                 qx::platform::SettingsStore& settings,
                                 const qx::platform::Clock& clock)
    : Conduit(manager, settings),
      manager_(manager),
      console_(console),
      notifier_(notifier),
      adapterSettings_(adapterSettings),
      clock_(clock),
      ring_(kRingSize),
      identity_(kZtNotFound) {}

ZTSeriesConduit::~ZTSeriesConduit() {
    CloseSession(true);
}

bool ZTSeriesConduit::Open() {
    if (GetState() == kConduitDisabled) {
        return false;
    }
    if (opened_.load()) {
        return true;
    }
    // What is left of a session whose adapter was lost.
    CloseSession(true);

    // Only the serial devices that stand for COM ports are tried, and a
    // port that someone else holds is passed over.
    const std::vector<std::string> candidates = qx::platform::SerialCandidates();
    const std::size_t ports = std::min<std::size_t>(candidates.size(), kMaxPorts);
    for (std::size_t n = 0; n < ports && !port_; ++n) {
        std::unique_ptr<SerialPort> port = SerialPort::Open(candidates[n]);
        if (!port) {
            continue;
        }
        qx::platform::SerialSettings current;
        if (!port->GetSettings(&current) || !port->Configure(kZtLine)) {
            continue;
        }
        if (!Identify(*port)) {
            port->Write(kZtReleaseLine);
            continue;
        }
        port_ = std::move(port);
    }
    if (!port_) {
        notifier_.ShowMessage(
            {.caption = kErrorCaption, .text = "Could not find ZT-series USB connection"});
        return false;
    }
    {
        // A new session: its adapter tells its identity when asked.
        std::lock_guard<std::mutex> lock(identityMutex_);
        identity_ = kZtNotFound;
    }
    // Nor does it inherit what the last one was asked to send, or the room
    // the last adapter had: the writer waits for this one's "b=".
    ClearRing();
    credits_.store(0);
    run_.store(true);
    opened_.store(true);
    Conduit::SetState(kConduitOpen);
    reader_ = std::thread([this] { ReaderThread(); });
    manager_.InjectHubRecords();
    writer_ = std::thread([this] { WriterThread(); });
    WriteLine(kZtCreditsQuery);
    WriteBitRateLine();
    return true;
}

bool ZTSeriesConduit::Identify(SerialPort& port) {
    // Each read waits for the adapter's bytes instead of a fixed 5 ms: the
    // port sees the same requests, and a slow answer is not taken for none.
    port.Write(kZtIdentifyLine);
    const std::uint64_t deadline = clock_.MonotonicMs() + kIdentifyLimitMs;
    ZtLineSplitter lines;
    bool identified = false;
    int attempts = 0;
    char buffer[kZtReadSize];
    while (!identified) {
        // A port that talks without pause never uses up its attempts.
        const std::uint64_t now = clock_.MonotonicMs();
        if (now >= deadline) {
            return false;
        }
        port.WaitReadable(static_cast<int>(
            std::min<std::uint64_t>(static_cast<std::uint64_t>(kAnswerWaitMs), deadline - now)));
        const ssize_t n = port.Read(buffer, sizeof buffer);
        if (n <= 0) {
            if (++attempts == kIdentifyRequests) {
                return false;
            }
            port.Write(kZtIdentifyLine);
            continue;
        }
        lines.Feed(std::string_view(buffer, static_cast<std::size_t>(n)),
                   [&](std::string_view line, bool) {
                       identified = identified || (line.size() >= 10 && line.starts_with("QME"));
                   });
    }
    return true;
}

bool ZTSeriesConduit::Reopen() {
    if (port_) {
        Conduit::SetState(kConduitClosed);
        CloseSession(true);
    }
    return Open();
}

void ZTSeriesConduit::Stop() {
    if (!port_) {
        return;
    }
    // A session whose adapter was lost has closed itself already.
    if (opened_.load()) {
        Conduit::SetState(kConduitClosed);
        CloseSession(true);
        manager_.ResetTables();
    } else {
        CloseSession(true);
    }
}

void ZTSeriesConduit::CloseSession(bool release) {
    run_.store(false);
    opened_.store(false);
    WakeWriter();
    // Both threads end before the port goes: a descriptor closed under a
    // running writer could be reused at once by some other file.
    if (reader_.joinable()) {
        reader_.join();
    }
    if (writer_.joinable()) {
        writer_.join();
    }
    if (port_) {
        if (release) {
            port_->Write(kZtReleaseLine);
        }
        port_->Close();
        port_.reset();
    }
    ClearRing();
}

std::string ZTSeriesConduit::GetIdentity() const {
    std::lock_guard<std::mutex> lock(identityMutex_);
    return identity_;
}

void ZTSeriesConduit::WriteBitRateLine() {
    if (!opened_.load()) {
        return;
    }
    WriteLine(adapterSettings_.apoxBaudRate.Value() == AdapterSettings::kRate250k ? "c=250K\n"
                                                                                  : "c=500K\n");
}

void ZTSeriesConduit::WriteLine(std::string_view line) {
    // Each line goes out in one write, so lines from the writer thread and
    // the window never mix.
    port_->Write(line);
}

void ZTSeriesConduit::SendFrame(std::uint32_t dgn, std::uint8_t source, std::uint8_t priority,
                                std::span<const std::uint8_t> data) {
    if (data.size() > 8) {
        return;
    }
    const std::uint64_t now = clock_.MonotonicMs();
    std::lock_guard<std::mutex> lock(ringMutex_);
    // Looked at under the ring lock: a loss clears the ring under it after
    // clearing the flag, so no frame slips in behind the clearing.
    if (!opened_.load()) {
        return;
    }
    DropStaleLocked(now);
    const std::size_t next = (ringWrite_ + 1) % kRingSize;
    if (next == ringRead_) {
        CountUnsent(1);  // full
        return;
    }
    ring_[ringWrite_].queuedMs = now;
    rvc::RawFrameRecord& entry = ring_[ringWrite_].frame;
    entry.dgn = dgn;
    entry.source = source;
    entry.priority = priority;
    entry.length = static_cast<std::uint16_t>(data.size());
    std::copy(data.begin(), data.end(), entry.data.begin());
    ringWrite_ = next;
    writerWoken_ = true;
    writerWake_.notify_one();
}

void ZTSeriesConduit::WakeWriter() {
    {
        std::lock_guard<std::mutex> lock(ringMutex_);
        writerWoken_ = true;
    }
    writerWake_.notify_one();
}

void ZTSeriesConduit::WaitForWriterWork(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(ringMutex_);
    writerWake_.wait_for(lock, limit, [this] { return writerWoken_; });
    writerWoken_ = false;
}

void ZTSeriesConduit::WaitForWriterWork() {
    std::unique_lock<std::mutex> lock(ringMutex_);
    writerWake_.wait(lock, [this] { return writerWoken_; });
    writerWoken_ = false;
}

bool ZTSeriesConduit::PopFrame(rvc::RawFrameRecord* frame) {
    const std::uint64_t now = clock_.MonotonicMs();
    std::lock_guard<std::mutex> lock(ringMutex_);
    DropStaleLocked(now);
    if (ringRead_ == ringWrite_) {
        return false;
    }
    *frame = ring_[ringRead_].frame;
    ringRead_ = (ringRead_ + 1) % kRingSize;
    return true;
}

void ZTSeriesConduit::DropStaleLocked(std::uint64_t now) {
    // Frames are queued in time order: the stale ones are at the front.
    std::uint64_t dropped = 0;
    while (ringRead_ != ringWrite_ && now - ring_[ringRead_].queuedMs > kFrameHoldMs) {
        ringRead_ = (ringRead_ + 1) % kRingSize;
        ++dropped;
    }
    if (dropped != 0) {
        CountUnsent(dropped);
    }
}

void ZTSeriesConduit::DropStaleFrames() {
    const std::uint64_t now = clock_.MonotonicMs();
    std::lock_guard<std::mutex> lock(ringMutex_);
    DropStaleLocked(now);
}

void ZTSeriesConduit::ClearRing() {
    std::lock_guard<std::mutex> lock(ringMutex_);
    CountUnsent((ringWrite_ + kRingSize - ringRead_) % kRingSize);
    ringRead_ = ringWrite_;
}

bool ZTSeriesConduit::RingEmpty() {
    std::lock_guard<std::mutex> lock(ringMutex_);
    return ringRead_ == ringWrite_;
}

void ZTSeriesConduit::ReaderThread() {
    qx::platform::SetCurrentThreadPriority(qx::platform::ThreadPriority::TimeCritical);
    qx::platform::SetCurrentThreadName("qx-zt-read");
    ZtLineSplitter lines;
    char buffer[kZtReadSize];
    ReadFailureCount failures(kZtLostAfterFailures);
    while (run_.load()) {
        const ssize_t n = port_->Read(buffer, sizeof buffer);
        if (failures.Note(n)) {
            OnPortLost();
            return;
        }
        if (n < 0) {
            SleepMs(1);
            continue;
        }
        if (n == 0) {
            // Woken by the next byte: a fixed sleep here would add its
            // length to every frame's way to the modules.
            port_->WaitReadable(kZtReadWaitMs);
            continue;
        }
        lines.Feed(std::string_view(buffer, static_cast<std::size_t>(n)),
                   [this](std::string_view line, bool overflowed) {
                       if (!line.empty()) {
                           HandleLine(line, overflowed);
                       }
                   });
    }
}

void ZTSeriesConduit::HandleLine(std::string_view line, bool overflowed) {
    const std::size_t dropped = zt::TakeWholeLines(
        line, overflowed, [this](const zt::AdapterLine& whole) { HandleWholeLine(whole); });
    if (dropped > 0) {
        CountRefusedIn(dropped);
    }
}

void ZTSeriesConduit::HandleWholeLine(const zt::AdapterLine& line) {
    switch (line.kind) {
        case zt::AdapterLine::Kind::Frame:
            manager_.InputFrame(line.frame);
            break;
        case zt::AdapterLine::Kind::Credits:
            credits_.store(line.number);
            WakeWriter();
            break;
        case zt::AdapterLine::Kind::BitRate:
            reportedBitRate_.store(line.number);
            WakeWriter();
            break;
        case zt::AdapterLine::Kind::Identity: {
            // Only the answer to this session's own query names the adapter;
            // taken any later, a stray line would look like an adapter change
            // and drop every module.
            std::unique_lock<std::mutex> lock(identityMutex_);
            if (identity_ == kZtNotFound) {
                identity_ = line.identity;
            } else if (line.identity != identity_) {
                const std::string known = identity_;
                lock.unlock();
                console_.Printf("ZT-series adapter sent identity %.*s unasked; still %s\r\n",
                                static_cast<int>(line.identity.size()), line.identity.data(),
                                known.c_str());
            }
            break;
        }
    }
}

void ZTSeriesConduit::StoreReportedBitRate() {
    const std::int32_t rate = reportedBitRate_.exchange(0);
    if (rate != 0 && adapterSettings_.apoxBaudRate.Value() != rate) {
        adapterSettings_.apoxBaudRate.Set(rate);
    }
}

void ZTSeriesConduit::WriterThread() {
    qx::platform::SetCurrentThreadPriority(qx::platform::ThreadPriority::AboveNormal);
    qx::platform::SetCurrentThreadName("qx-zt-write");
    while (opened_.load()) {
        WriterPass();
        StoreReportedBitRate();
        const bool asking = GetIdentity() == kZtNotFound;
        if (asking) {
            WriteLine(kZtIdentityQuery);
        }
        // A millisecond apart while something repeats, as ever; asleep
        // otherwise, rather than waking with nothing to do.
        if (asking || !RingEmpty()) {
            WaitForWriterWork(kZtWriterStep);
        } else {
            WaitForWriterWork();
        }
    }
}

void ZTSeriesConduit::WriterPass() {
    // While the adapter has no room, frames age here rather than wait for
    // the room to come back.
    DropStaleFrames();
    if (RingEmpty()) {
        return;
    }
    for (int step = 0; step < kStepsPerPass && opened_.load(); ++step) {
        // Credits at or below 0 are none: the reader may have lowered them
        // while this thread was taking one.
        if (credits_.load() <= 0) {
            WriteLine(kZtCreditsQuery);
            return;
        }
        rvc::RawFrameRecord frame;
        if (PopFrame(&frame)) {
            if (const std::string line = zt::TransmitLine(frame); !line.empty()) {
                WriteLine(line);
                credits_.fetch_sub(1);
            }
        }
        if (credits_.load() == kCreditsQueryMark) {
            WriteLine(kZtCreditsQuery);
        }
    }
}

void ZTSeriesConduit::OnPortLost() {
    // The conduit closes itself as a stop would: the writer ends, frames are
    // no longer taken, the tables reset. Both threads are joined and the
    // port closed by the next open, stop or exit, on the window thread.
    opened_.store(false);
    run_.store(false);
    WakeWriter();
    // Nothing asked for before the loss goes out after it. The writer may
    // still take one frame it had already popped; the port is gone for it.
    ClearRing();
    console_.Printf("ZT-series adapter on %s lost\r\n", port_->path().c_str());
    if (ExchangeState(kConduitOpen, kConduitClosed)) {
        manager_.ResetTables();
        ReportLoss(
            {kErrorCaption, "ZT-series adapter on " + port_->path() + " lost", kReplugRemedy, ""});
    }
}

}  // namespace qx::hub
