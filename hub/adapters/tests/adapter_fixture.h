// What the adapter tests share: the bus service on real mailslots (the bus
// fixture) with the adapter settings and a box recorder, devices on the
// simulator's pseudo-terminals whose answers a test scripts byte for byte,
// and a module's view of the records it was sent.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hub/adapters/adapter_settings.h"
#include "hub/bus/tests/bus_fixture.h"
#include "platform/message_notifier.h"
#include "rvc/mailslot_protocol.h"
#include "sim/pty.h"
#include "sim/tests/sim_test.h"
#include "sim/usb_can.h"
#include "tests/kit/env.h"

namespace qx::hub {

class RecordingNotifier : public qx::platform::MessageNotifier {
  public:
    struct Box {
        std::string caption;
        std::string text;
        bool operator==(const Box&) const = default;
    };
    void ShowMessage(const qx::platform::OkBox& box) override {
        std::lock_guard<std::mutex> lock(mutex_);
        boxes_.push_back({box.caption, box.text});
    }
    std::vector<Box> Take() {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::exchange(boxes_, {});
    }

  private:
    std::mutex mutex_;
    std::vector<Box> boxes_;
};

inline void PrintTo(const RecordingNotifier::Box& box, std::ostream* out) {
    *out << "{\"" << box.caption << "\", \"" << box.text << "\"}";
}

// How many of this process's threads carry `name` (as the conduits name
// their readers and writers).
inline int ThreadsNamed(const std::string& name) {
    int count = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string text;
        std::getline(comm, text);
        count += text == name ? 1 : 0;
    }
    return count;
}

// How many times the thread named `name` has gone to sleep of its own
// accord: each wake-up of a waiting thread adds one.
inline long SleepsOfThread(const std::string& name) {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string text;
        std::getline(comm, text);
        if (text != name) {
            continue;
        }
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
                return std::stol(line.substr(line.find(':') + 1));
            }
        }
    }
    return -1;
}

// A device on a simulator pseudo-terminal. Every byte the hub writes is
// kept; `Cut` splits them into units (lines, payloads) and `answer` turns
// each unit into the bytes sent back. Answers run on the port's thread.
class ScriptedDevice {
  public:
    using Answer = std::function<std::string(const std::string& unit)>;

    ScriptedDevice() = default;
    ~ScriptedDevice() { port_.Close(); }

    const std::string& path() const { return path_; }
    void SetAnswer(Answer answer) {
        std::lock_guard<std::mutex> lock(mutex_);
        answer_ = std::move(answer);
    }
    void Send(std::string_view bytes) { port_.Write(bytes); }
    // Everything the hub wrote so far.
    std::string Received() {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }
    std::vector<std::string> Units() {
        std::lock_guard<std::mutex> lock(mutex_);
        return units_;
    }
    void Forget() {
        std::lock_guard<std::mutex> lock(mutex_);
        received_.clear();
        units_.clear();
    }
    // The adapter goes away: the hub's reads fail from now on.
    void Unplug() { port_.Close(); }

  protected:
    // Opens the port; `cut` takes the bytes not yet cut and returns units.
    void Start(std::function<std::vector<std::string>(std::string& pending)> cut) {
        cut_ = std::move(cut);
        std::string error;
        EXPECT_TRUE(port_.Open(
            [this](const std::uint8_t* data, std::size_t size) { OnBytes(data, size); }, &error))
            << error;
        path_ = port_.slavePath();
    }

  private:
    void OnBytes(const std::uint8_t* data, std::size_t size) {
        std::string reply;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            received_.append(reinterpret_cast<const char*>(data), size);
            pending_.append(reinterpret_cast<const char*>(data), size);
            for (std::string& unit : cut_(pending_)) {
                if (answer_) {
                    reply += answer_(unit);
                }
                units_.push_back(std::move(unit));
            }
        }
        if (!reply.empty()) {
            port_.Write(reply);
        }
    }

    qx::sim::PtyPort port_;
    std::string path_;
    std::function<std::vector<std::string>(std::string&)> cut_;
    std::mutex mutex_;
    Answer answer_;
    std::string received_;
    std::string pending_;
    std::vector<std::string> units_;
};

// A ZT-series adapter the test scripts; its units are the hub's lines
// (without their line end).
class ScriptedZt : public ScriptedDevice {
  public:
    static constexpr const char* kIdentification = "QME SCRIPTED ZT 1.0\r\n";

    explicit ScriptedZt(Answer answer = Identifies) {
        SetAnswer(std::move(answer));
        Start([](std::string& pending) {
            std::vector<std::string> lines;
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
                lines.push_back(pending.substr(0, end));
                pending.erase(0, end + 1);
            }
            return lines;
        });
    }
    // Answers only the identification request.
    static std::string Identifies(const std::string& line) {
        return line == "v:" ? kIdentification : "";
    }
};

// A USB-CAN adapter the test scripts; its units are the hub's payloads.
class ScriptedUsbCan : public ScriptedDevice {
  public:
    explicit ScriptedUsbCan(std::string serial = "SCRIPT01", Answer answer = Ready)
        : serial_(std::move(serial)) {
        SetAnswer(std::move(answer));
        Start([this](std::string& pending) {
            std::vector<std::string> payloads;
            deframer_.Feed(pending, &payloads);
            pending.clear();
            return payloads;
        });
    }
    // The port's thread uses the deframer: it ends first.
    ~ScriptedUsbCan() { Unplug(); }
    std::string FtdiEntry() const { return "USB-CAN Scripted|" + serial_ + "|" + path(); }

    // Ready at once, and answers the bit-rate and close commands.
    static std::string Ready(const std::string& payload) { return ReadyIn(0xCC)(payload); }
    static Answer ReadyIn(std::uint8_t state) {
        return [state](const std::string& payload) -> std::string {
            using qx::sim::test::Bytes;
            using qx::sim::usbcan::Frame;
            if (payload.size() != 2 || payload[0] != 0) {
                return "";
            }
            const auto command = static_cast<std::uint8_t>(payload[1]);
            if (command == 0x80) {
                return Frame(Bytes({0x00, 0x00, state}));
            }
            if (command >= 0xB0 && command <= 0xB3) {
                return Frame(Bytes({0x00, static_cast<std::uint8_t>(command & 0x7F)}));
            }
            if (command == 0x93) {
                return Frame(Bytes({0x00, 0x13}));
            }
            return "";
        };
    }

  private:
    std::string serial_;
    qx::sim::usbcan::Deframer deframer_;  // the port's thread only
};

// A module's records, read as they come.
class RecordLog {
  public:
    explicit RecordLog(TestClient& client) : client_(client) {}

    // Reads until `done` holds for what has been read, or the time is up.
    bool WaitUntil(const std::function<bool(RecordLog&)>& done,
                   std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
        return sim::test::WaitFor(
            [&] {
                Read();
                return done(*this);
            },
            limit);
    }
    void Read() {
        for (Bytes& record : client_.TakeAll()) {
            records_.push_back(std::move(record));
        }
    }
    std::vector<rvc::RawFrameRecord> Raw() const {
        return Decoded(mailslot::kRawRecord, mailslot::DecodeRaw);
    }
    // Cooked records (and legacy raw ones, which share their code).
    std::vector<rvc::CookedFrameRecord> Cooked() const {
        return Decoded(mailslot::kCookedRecord, mailslot::DecodeCooked);
    }
    std::optional<rvc::RawFrameRecord> FindRaw(std::uint32_t dgn, std::uint8_t source) const {
        return Find(Raw(), dgn, source);
    }
    std::optional<rvc::CookedFrameRecord> FindCooked(std::uint32_t dgn, std::uint8_t source) const {
        return Find(Cooked(), dgn, source);
    }
    void Clear() { records_.clear(); }

  private:
    template <class Record>
    std::vector<Record> Decoded(
        std::uint8_t code, std::optional<Record> (*decode)(std::span<const std::uint8_t>)) const {
        std::vector<Record> out;
        for (const Bytes& record : records_) {
            if (!record.empty() && record[0] == code) {
                if (auto decoded = decode(record)) {
                    out.push_back(*decoded);
                }
            }
        }
        return out;
    }
    template <class Record>
    static std::optional<Record> Find(const std::vector<Record>& records, std::uint32_t dgn,
                                      std::uint8_t source) {
        for (const Record& record : records) {
            if (record.dgn == dgn && record.source == source) {
                return record;
            }
        }
        return std::nullopt;
    }

    TestClient& client_;
    std::vector<Bytes> records_;
};

inline Bytes DataOf(const rvc::RawFrameRecord& raw) {
    return Bytes(raw.data.begin(), raw.data.begin() + std::min<std::size_t>(raw.length, 8));
}
inline Bytes DataOf(const rvc::CookedFrameRecord& cooked) {
    return Bytes(cooked.data.begin(), cooked.data.begin() + cooked.length);
}

// The bus service with what every adapter conduit needs besides.
class AdapterTest : public HubTest {
  protected:
    AdapterTest() : adapterSettings(settings.store()) {}

    // A module that takes every message (cooked) and every frame (raw).
    std::unique_ptr<TestClient> Listen(const std::string& name) {
        auto client = Register(name);
        AddFilter(*client, mailslot::kAddSAFilter, 0xFF);
        AddFilter(*client, mailslot::kAddRawFilter, 0xFF);
        return client;
    }
    int DeviceListClears() {
        int clears = 0;
        manager->WithIntake([&] { clears = deviceList.clears; });
        return clears;
    }
    int HubRecordInjections() {
        int injections = 0;
        manager->WithIntake([&] { injections = deviceList.injections; });
        return injections;
    }

    AdapterSettings adapterSettings;
    RecordingNotifier notifier;
};

}  // namespace qx::hub
