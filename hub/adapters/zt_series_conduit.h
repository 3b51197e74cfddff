// ZTSeriesConduit: the hub on the bus through the ZT-series adapter, a
// serial port that speaks ASCII lines. The open tries the candidate serial
// ports in turn until one identifies itself; then a reader thread acts on
// the adapter's lines (frames, credits, bit rate, identity) and a writer
// thread turns queued frames into "T" lines as far as the adapter's credits
// allow.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "hub/adapters/adapter_settings.h"
#include "hub/adapters/conduit.h"
#include "platform/clock.h"
#include "platform/message_notifier.h"
#include "platform/serial.h"
#include "platform/settings.h"
#include "rvc/mailslot_protocol.h"

namespace qx::hub {

class ConsoleOutput;
class RVCManager;

// Splits a byte stream into lines: CR and LF end a line, and a line cut by
// the end of one read goes on with the next. Of a line longer than
// kMaxLine only its last kMaxLine characters are kept, and the line is
// marked as overflowed: its start is lost, but a whole line of the grammar
// that ended it (one that followed noise without a line end) is still there.
class ZtLineSplitter {
  public:
    static constexpr std::size_t kMaxLine = 127;

    // Calls `line(text, overflowed)` with each complete line, empty ones
    // included.
    template <class Line>
    void Feed(std::string_view bytes, Line&& line);

  private:
    // Up to twice kMaxLine: the front half goes in one step, not a
    // character at a time.
    std::string partial_;
    bool overflowed_ = false;
};

template <class Line>
void ZtLineSplitter::Feed(std::string_view bytes, Line&& line) {
    for (char c : bytes) {
        if (c == '\r' || c == '\n') {
            std::string_view text(partial_);
            const bool overflowed = overflowed_ || text.size() > kMaxLine;
            if (text.size() > kMaxLine) {
                text.remove_prefix(text.size() - kMaxLine);
            }
            line(text, overflowed);
            partial_.clear();
            overflowed_ = false;
            continue;
        }
        if (partial_.size() == 2 * kMaxLine) {
            partial_.erase(0, kMaxLine);
            overflowed_ = true;
        }
        partial_.push_back(c);
    }
}

namespace zt {

// A frame line, whole: "R", 8 hex digits of an identifier of at most 29
// bits, 2 per data byte (at most 8), optionally "," and a decimal time stamp
// that fits 32 bits, and nothing else. nullopt for anything less or more: a
// line cut short and run into the next is never half a frame.
std::optional<rvc::RawFrameRecord> ParseFrameLine(std::string_view line);

// One whole line of the adapter's grammar.
struct AdapterLine {
    enum class Kind { Frame, Credits, BitRate, Identity };
    Kind kind = Kind::Frame;
    rvc::RawFrameRecord frame;  // Frame
    std::int32_t number = 0;    // Credits: the count; BitRate: the "ApoxBaudRate" value
    std::string identity;       // Identity: the 8 characters
};
std::optional<AdapterLine> ParseAdapterLine(std::string_view line);

// Where the next line of the grammar may begin inside `line`, from `from`
// on (by default its own start left out): an "R", or "b=", "c=" or "i=".
// npos when nowhere.
std::size_t NextLineStart(std::string_view line, std::size_t from = 1);

// The whole lines one received line holds. A line the adapter cut short has
// lost its end, so it runs into the line after it: the part before the next
// line's start is dropped and the whole line after it kept. Calls `take`
// with each whole line; returns the frames dropped, counted as the lines the
// hub received: 1 when the line was cut (a piece that began a line of the
// grammar was not whole), held nothing whole (noise), or `overflowed` (its
// start lost in the splitter); else 0. Noise before a whole line loses no
// line, and however many cut pieces a line holds it counts once.
template <class Take>
std::size_t TakeWholeLines(std::string_view line, bool overflowed, Take&& take) {
    bool cut = false;
    bool tookAny = false;
    // An overflowed line's first character began nothing.
    bool atStart = !overflowed && NextLineStart(line, 0) == 0;
    while (!line.empty()) {
        if (std::optional<AdapterLine> whole = ParseAdapterLine(line)) {
            take(*whole);
            tookAny = true;
            break;
        }
        cut = cut || atStart;
        const std::size_t next = NextLineStart(line);
        if (next == std::string_view::npos) {
            break;
        }
        line.remove_prefix(next);
        atStart = true;
    }
    return overflowed || cut || !tookAny ? 1 : 0;
}
// "T", the identifier as 8 digits, then each data byte as 2, and a line feed;
// empty for fields that make no identifier.
std::string TransmitLine(const rvc::RawFrameRecord& frame);

}  // namespace zt

// Counts failed reads in a row: the adapter counts as gone after `limit`
// of them. Any read that works, with data or empty, starts the count again,
// so scattered errors on a quiet link never add up to a disconnect.
class ReadFailureCount {
  public:
    explicit ReadFailureCount(int limit) : limit_(limit) {}
    // True when this result makes the adapter count as gone.
    bool Note(ssize_t readResult) {
        failures_ = readResult < 0 ? failures_ + 1 : 0;
        return failures_ >= limit_;
    }

  private:
    int limit_;
    int failures_ = 0;
};

class ZTSeriesConduit : public Conduit {
  public:
    static constexpr const char* kErrorCaption = "ZTseries Error";
    static constexpr int kMaxPorts = 100;           // COM1 to COM100
    static constexpr std::size_t kRingSize = 2000;  // holds at most 1,999 frames
    static constexpr int kStepsPerPass = 20;
    static constexpr int kCreditsQueryMark = 40;
    // How long one request waits for the adapter's first bytes: an answer
    // of a dozen characters takes more than 10 ms at 9,600 bit/s, and a busy
    // machine may not run the adapter's side for a few hundred ms.
    static constexpr int kAnswerWaitMs = 400;
    // How many identity requests one port is sent before it is passed by.
    static constexpr int kIdentifyRequests = 5;
    // The longest an identification may take on one port, whatever the
    // port sends meanwhile (covers the requests' waits).
    static constexpr std::uint64_t kIdentifyLimitMs = kIdentifyRequests * kAnswerWaitMs;

    ZTSeriesConduit(RVCManager& manager, ConsoleOutput& console,
                    qx::platform::MessageNotifier& notifier, AdapterSettings& adapterSettings,
                    qx::platform::SettingsStore& settings,
                    const qx::platform::Clock& clock = qx::platform::SystemClock::Instance());
    // Joins both threads, then releases the adapter ("v.") and closes the port.
    ~ZTSeriesConduit() override;

    // The port search; on the window thread. Finding none ends in a
    // "ZTseries Error" box.
    bool Open() override;
    bool Reopen() override;
    void Stop() override;
    std::string LinkName() const override { return "the ZT-series adapter"; }
    std::string GetIdentity() const override;

    // The main window's bit-rate command: "c=250K" ("ApoxBaudRate" 2) or
    // "c=500K" to the open adapter.
    void WriteBitRateLine();

    std::int32_t credits() const { return credits_.load(); }

  protected:
    void SendFrame(std::uint32_t dgn, std::uint8_t source, std::uint8_t priority,
                   std::span<const std::uint8_t> data) override;

  private:
    bool Identify(qx::platform::SerialPort& port);
    void ReaderThread();
    void HandleLine(std::string_view line, bool overflowed);
    void HandleWholeLine(const zt::AdapterLine& line);
    void WriterThread();
    void WriterPass();
    void StoreReportedBitRate();
    // Reader thread: the port failed for good (the adapter was unplugged).
    void OnPortLost();
    // Ends a session: stops and joins both threads, then (when `release`)
    // writes "v." and closes the port. Window thread.
    void CloseSession(bool release);
    // The oldest queued frame that is still fresh; older ones are dropped
    // on the way (counted unsent).
    bool PopFrame(rvc::RawFrameRecord* frame);
    // Drops the frames held past kFrameHoldMs from the front of the ring:
    // they wait there while the adapter has no room.
    void DropStaleFrames();
    // Empties the ring: what was asked for on one link never goes out on
    // the next (loss, stop, open).
    void ClearRing();
    bool RingEmpty();
    // Wakes the writer: a frame to send, a reply it waits for, or the end.
    void WakeWriter();
    // The writer's pause: until woken, or `limit`.
    void WaitForWriterWork(std::chrono::milliseconds limit);
    // The writer's sleep with nothing to do: until woken.
    void WaitForWriterWork();
    void WriteLine(std::string_view line);

    RVCManager& manager_;
    ConsoleOutput& console_;
    qx::platform::MessageNotifier& notifier_;
    AdapterSettings& adapterSettings_;
    const qx::platform::Clock& clock_;

    // The session: the port and both threads. Changed only by the window
    // thread while neither thread runs.
    std::unique_ptr<qx::platform::SerialPort> port_;
    std::thread reader_;
    std::thread writer_;
    std::atomic<bool> run_{false};     // the reader runs while set
    std::atomic<bool> opened_{false};  // the writer runs and frames are taken while set

    std::atomic<std::int32_t> credits_{0};
    // A bit rate the adapter reported, for the writer thread to store (0:
    // none): storing syncs the settings file, too slow for the reader.
    std::atomic<std::int32_t> reportedBitRate_{0};

    // A queued frame with the time it was given.
    struct QueuedFrame {
        rvc::RawFrameRecord frame;
        std::uint64_t queuedMs = 0;
    };
    // Under ringMutex_: drops the stale frames at the front.
    void DropStaleLocked(std::uint64_t now);

    std::mutex ringMutex_;  // producers and the writer
    std::condition_variable writerWake_;
    bool writerWoken_ = false;  // under ringMutex_
    std::vector<QueuedFrame> ring_;
    std::size_t ringWrite_ = 0;
    std::size_t ringRead_ = 0;

    mutable std::mutex identityMutex_;
    std::string identity_;
};

}  // namespace qx::hub
