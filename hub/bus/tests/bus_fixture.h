// A hub bus service on real mailslots, driven by a recording conduit, and
// module clients that talk to it byte for byte.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "hub/adapters/hub_transmitter.h"
#include "hub/adapters/tests/recording_conduit.h"
#include "hub/bus/console_output.h"
#include "hub/bus/rvc_manager.h"
#include "hub/bus/tests/text_sink.h"
#include "platform/mailslot.h"
#include "platform/settings.h"
#include "tests/kit/scratch.h"

namespace qx::hub {

using Bytes = std::vector<std::uint8_t>;

// n bytes counting up from 1 (wrapping): a payload whose every byte shows
// where it came from.
Bytes Sequence(std::size_t n);

// A module's side of the protocol: its own slot and its writer on the hub's.
class TestClient {
  public:
    explicit TestClient(std::string name);
    TestClient(std::string name, const qx::platform::MailslotReader::Options& options);

    void Send(const Bytes& message);
    // The next record, or nullopt when none waits (the count is exact).
    std::optional<Bytes> Next();
    std::vector<Bytes> TakeAll();
    std::size_t Waiting();

    const std::string name;
    std::uint32_t token = 0;
    std::unique_ptr<qx::platform::MailslotReader> slot;
    std::unique_ptr<qx::platform::MailslotWriter> hub;
};

class RecordingDeviceList : public DeviceListSink {
  public:
    void OnFrame(const rvc::CookedFrameRecord& record) override { frames.push_back(record); }
    void Clear() override { ++clears; }
    void InjectHubRecords() override { ++injections; }
    std::vector<rvc::CookedFrameRecord> frames;
    int clears = 0;
    int injections = 0;
};

class RecordingScript : public CookedFrameSink {
  public:
    void OnFrame(const rvc::CookedFrameRecord& record) override { frames.push_back(record); }
    std::vector<rvc::CookedFrameRecord> frames;
};

// A per-test settings file; the mailslot root is one per test program.
class TempSettings {
  public:
    TempSettings();
    ~TempSettings();
    qx::platform::SettingsStore& store() { return *store_; }

  private:
    qx::kit::ScratchDir dir_;
    std::unique_ptr<qx::platform::SettingsStore> store_;
};

class HubTest : public ::testing::Test {
  protected:
    HubTest();
    ~HubTest() override;

    // Replaces the hub with one made with `options` (the poll never starts);
    // call before registering any client.
    void RestartWith(RVCManager::Options options);

    void Poll() { manager->PollMailslot(); }
    // Registers a client and keeps its token; fails the test otherwise.
    std::unique_ptr<TestClient> Register(const std::string& name);
    void Register(TestClient& client);
    // Sends a request and lets the hub's poll take it.
    void Request(TestClient& client, const Bytes& message);
    // Adds a filter and checks its acknowledgement.
    void AddFilter(TestClient& client, std::uint8_t code, std::uint32_t parameter);
    // A frame from the bus, as a conduit hands it in.
    void Frame(std::uint32_t dgn, std::uint8_t source, const Bytes& data, std::uint8_t priority = 6,
               std::uint32_t timestamp = 0);
    std::string Console() { return consoleText.Take(); }
    // The input overruns as the console's "slots" report says them.
    std::string OverrunsSaid() {
        Console();
        manager->Report();
        const std::string said = Console();
        return said.substr(0, said.find("\r\n"));
    }
    std::vector<SentFrame> Sent() { return conduit->TakeFrames(); }

    TempSettings settings;
    TextSink consoleText;
    ConsoleOutput console;
    RecordingDeviceList deviceList;
    RecordingScript script;
    std::unique_ptr<RVCManager> manager;
    std::unique_ptr<RecordingConduit> conduit;
    // Current in the transmit path where no adapter is.
    std::unique_ptr<Conduit> nullConduit;
    std::unique_ptr<HubTransmitter> transmitter;

  private:
    void Start(RVCManager::Options options);
    void Stop();
};

// Expected record images.
Bytes CookedImage(std::uint32_t dgn, std::uint8_t source, const Bytes& data);
Bytes RawImage(std::uint32_t dgn, std::uint8_t source, const Bytes& data, std::uint8_t priority,
               std::uint32_t timestamp = 0, std::uint8_t flag = 0);

}  // namespace qx::hub
