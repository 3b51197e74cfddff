/*
 * Implements the bus test fixture: module clients that talk to the hub byte for byte over real
 * mailslots, helpers that build payloads and expected record images, and a hub made fresh for each
 * test around a recording conduit. HubTest's constructor attaches the console to a text sink and
 * calls Start, which builds the manager, an open recording conduit, a conduit for no adapter and
 * the transmitter, then links them to each other, the gate, the device list and the script. Stop
 * unlinks and frees them again. Register and AddFilter go through Request, which writes on the
 * hub's slot and polls once, so the answer is already waiting when the client reads.
 */
#include "hub/bus/tests/bus_fixture.h"

#include "hub/bus/tests/mailslot_root.h"

namespace qx::hub {

using qx::platform::MailslotReader;
using qx::platform::MailslotWriter;

namespace {

// One mailslot root serves every client and hub in the test program.
const MailslotRootForTests root;

}  // namespace

TestClient::TestClient(std::string clientName)
    : TestClient(std::move(clientName), MailslotReader::Options{}) {}

TestClient::TestClient(std::string clientName, const MailslotReader::Options& options)
    : name(std::move(clientName)) {
    // Failures of either slot are recorded by EXPECT without ending the constructor.
    slot = MailslotReader::Create(mailslot::ClientSlotName(name), options);
    hub = MailslotWriter::Open(mailslot::kServerSlotName);
    EXPECT_TRUE(slot) << "client slot " << name;
    EXPECT_TRUE(hub) << "hub slot";
}

void TestClient::Send(const Bytes& message) {
    // An ASSERT here ends only this helper; the calling test goes on.
    ASSERT_EQ(hub->Write(message.data(), message.size()), qx::platform::SlotError::None);
}

std::optional<Bytes> TestClient::Next() {
    return slot->Read();
}

std::vector<Bytes> TestClient::TakeAll() {
    std::vector<Bytes> records;
    // Reads until the slot has nothing waiting, keeping the records in arrival order.
    while (auto record = slot->Read()) {
        records.push_back(std::move(*record));
    }
    return records;
}

std::size_t TestClient::Waiting() {
    std::size_t count = 0;
    std::size_t next = 0;
    // Only the waiting count is returned; the second value Info fills is not used.
    slot->Info(&count, &next);
    return count;
}

Bytes Sequence(std::size_t n) {
    Bytes data(n);
    for (std::size_t i = 0; i < n; ++i) {
        // i + 1 wraps past 255: Sequence(257) ends 255, 0, 1.
        data[i] = static_cast<std::uint8_t>(i + 1);
    }
    return data;
}

// dir_ is declared before store_, so the directory exists when the settings path is formed from
// it.
TempSettings::TempSettings()
    : store_(std::make_unique<qx::platform::SettingsStore>(dir_ / "registry.txt")) {}

TempSettings::~TempSettings() = default;

HubTest::HubTest() {
    console.Attach(&consoleText);
    Start(RVCManager::Options{});
}

HubTest::~HubTest() {
    Stop();
    console.Attach(nullptr);
}

void HubTest::RestartWith(RVCManager::Options options) {
    Stop();
    Start(std::move(options));
}

void HubTest::Start(RVCManager::Options options) {
    // The hub then handles mailslot requests only when a test calls Poll.
    options.startPoll = false;
    manager = std::make_unique<RVCManager>(settings.store(), console, std::move(options));
    conduit = std::make_unique<RecordingConduit>(*manager, settings.store());
    // Marked open so that frames the transmitter passes reach the recording.
    conduit->SetState(kConduitOpen);
    nullConduit = std::make_unique<Conduit>(*manager, settings.store());
    transmitter = std::make_unique<HubTransmitter>(*nullConduit, console);
    // The transmitter is built on the no-adapter conduit and then pointed at the recording one.
    transmitter->SetCurrent(*conduit);
    transmitter->SetGate(&manager->gate());
    manager->SetTransmit(transmitter.get());
    manager->SetDeviceList(&deviceList);
    manager->AddScriptSink(&script);
}

void HubTest::Stop() {
    // Links into the manager are cut before anything is freed; the transmitter goes before the
    // conduits it refers to, and the manager goes last because the conduits were built on it.
    manager->StopPoll();
    manager->SetTransmit(nullptr);
    manager->SetDeviceList(nullptr);
    manager->RemoveScriptSink(&script);
    transmitter.reset();
    conduit.reset();
    nullConduit.reset();
    manager.reset();
}

std::unique_ptr<TestClient> HubTest::Register(const std::string& name) {
    auto client = std::make_unique<TestClient>(name);
    Register(*client);
    return client;
}

void HubTest::Register(TestClient& client) {
    Request(client, mailslot::EncodeRegisterClient(client.name));
    auto record = client.Next();
    EXPECT_TRUE(record) << "no answer to the registration of " << client.name;
    if (record) {
        auto token = mailslot::DecodeClientRegistered(*record);
        EXPECT_TRUE(token);
        // A reply that does not decode leaves the token at 0.
        client.token = token.value_or(0);
    }
}

void HubTest::Request(TestClient& client, const Bytes& message) {
    client.Send(message);
    Poll();
}

void HubTest::AddFilter(TestClient& client, std::uint8_t code, std::uint32_t parameter) {
    Bytes expected;
    // A PGN filter carries the whole 32-bit parameter; any other code is taken as an address
    // filter on its low byte, so 0x142 asks for address 0x42.
    if (code == mailslot::kAddPGNFilter) {
        Request(client, mailslot::EncodePgnFilterRequest(code, client.token, parameter));
        auto ack = mailslot::EncodePgnFilterReply(code, parameter);
        expected.assign(ack.begin(), ack.end());
    } else {
        const auto address = static_cast<std::uint8_t>(parameter);
        Request(client, mailslot::EncodeAddressFilterRequest(code, client.token, address));
        auto ack = mailslot::EncodeAddressFilterReply(code, address);
        expected.assign(ack.begin(), ack.end());
    }
    EXPECT_EQ(client.Next(), expected);
}

void HubTest::Frame(std::uint32_t dgn, std::uint8_t source, const Bytes& data,
                    std::uint8_t priority, std::uint32_t timestamp) {
    rvc::RawFrameRecord record;
    record.dgn = dgn;
    record.source = source;
    record.timestamp = timestamp;
    record.length = static_cast<std::uint16_t>(data.size());
    record.priority = priority;
    // data must fit into record.data.
    std::copy(data.begin(), data.end(), record.data.begin());
    manager->InputFrame(record);
}

Bytes CookedImage(std::uint32_t dgn, std::uint8_t source, const Bytes& data) {
    Bytes image = mailslot::EncodeSimulateReceive(dgn, source, data);
    // The same bytes as a simulate-receive request, with only the leading record type changed.
    image[0] = mailslot::kCookedRecord;
    return image;
}

Bytes RawImage(std::uint32_t dgn, std::uint8_t source, const Bytes& data, std::uint8_t priority,
               std::uint32_t timestamp, std::uint8_t flag) {
    // A 14-byte header: type, dgn at 1 to 4, source at 5, timestamp at 6 to 9, length at 10 to 11,
    // priority at 12, flag at 13; all little-endian.
    Bytes image(14 + data.size());
    image[0] = mailslot::kRawRecord;
    mailslot::PutLe32(&image[1], dgn);
    image[5] = source;
    mailslot::PutLe32(&image[6], timestamp);
    mailslot::PutLe16(&image[10], static_cast<std::uint16_t>(data.size()));
    image[12] = priority;
    image[13] = flag;
    std::copy(data.begin(), data.end(), image.begin() + 14);
    return image;
}

}  // namespace qx::hub
