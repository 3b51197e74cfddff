#include "hub/cloud/cloud_conduit.h"

#include "hub/adapters/hub_transmitter.h"
#include "hub/bus/console_output.h"
#include "hub/bus/rvc_manager.h"
#include "hub/cloud/tests/freezable_link.h"
#include "hub/cloud/tests/relay_fixture.h"
#include "hub/cloud/tests/silent_listener.h"
#include "platform/clock.h"
#include "platform/mailslot.h"
#include "platform/settings.h"
#include "rvc/j1939.h"
#include "rvc/mailslot_protocol.h"
#include "sim/relay/relay_bridge.h"
#include "sim/segment.h"
#include "tests/kit/env.h"
#include "tests/kit/files.h"
#include "tests/kit/wait.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace qx::hub {

using namespace std::chrono_literals;

namespace {

using qx::platform::MailslotReader;
using qx::platform::MailslotWriter;
using Bytes = std::vector<std::uint8_t>;

class RecordingConsole : public ConsoleSink {
  public:
    void Send(std::string_view text) override {
        std::lock_guard<std::mutex> lock(mutex_);
        text_.append(text);
    }
    std::string Text() {
        std::lock_guard<std::mutex> lock(mutex_);
        return text_;
    }

  private:
    std::mutex mutex_;
    std::string text_;
};

class FakePrompt : public CloudLoginPrompt {
  public:
    bool Run(Fields& fields) override {
        ++runs;
        shown = fields;
        if (!ok)
            return false;
        fields = answer;
        return true;
    }
    bool ok = true;
    int runs = 0;
    Fields shown;
    Fields answer{"ann lee", "s3cret&pw", "RV-1", 0, "4711", ""};
};

class FakeNotifier : public qx::platform::MessageNotifier {
  public:
    void ShowMessage(const qx::platform::OkBox& box) override {
        boxes.emplace_back(box.caption, box.text);
    }
    std::vector<std::pair<std::string, std::string>> boxes;
};

class FakeDeviceList : public DeviceListSink {
  public:
    void OnFrame(const rvc::CookedFrameRecord&) override {}
    void Clear() override { ++clears; }
    void InjectHubRecords() override { ++injections; }
    std::atomic<int> clears{0};
    std::atomic<int> injections{0};
};

// A module program on the hub's mailslots.
struct Module {
    std::unique_ptr<MailslotReader> slot;
    std::unique_ptr<MailslotWriter> server;
    std::uint32_t token = 0;

    std::optional<Bytes> Next(std::chrono::milliseconds wait = kPatience) {
        if (!slot->WaitForMessage(wait))
            return std::nullopt;
        return slot->Read();
    }
};

class CloudConduitTest : public RelayTest {
  protected:
    void SetUp() override {
        RelayTest::SetUp();
        slotsRoot_.emplace("QX_MAILSLOT_DIR", dir_ / "slots");
        store_ = std::make_unique<qx::platform::SettingsStore>(dir_ / "registry.txt");
        store_->WriteString(kHubSettingsSection, "CirrovaneHost", Host());
        store_->WriteDword(kHubSettingsSection, "CirrovaneWebsocketPort", relay_->port());
        store_->WriteString(kHubSettingsSection, "CirrovaneCAFile", ca_->certFile());
        console_.Attach(&consoleText_);
        RVCManager::Options options;
        options.startPoll = false;
        manager_ = std::make_unique<RVCManager>(*store_, console_, options);
        manager_->SetDeviceList(&devices_);
        null_ = std::make_unique<Conduit>(*manager_, *store_);
        transmitter_ = std::make_unique<HubTransmitter>(*null_, console_);
        manager_->SetTransmit(transmitter_.get());
        MakeConduit();
    }

    void MakeConduit(LinkLiveness::Bounds liveness = LinkLiveness::kRelayBounds) {
        if (cloud_) {
            transmitter_->SetCurrent(*null_);
            cloud_.reset();
        }
        cloud_ = std::make_unique<CloudConduit>(*manager_, console_, prompt_, notifier_, *store_,
                                                liveness);
        transmitter_->SetCurrent(*cloud_);
    }

    void TearDown() override {
        transmitter_->SetCurrent(*null_);
        cloud_.reset();  // joins the network thread
        manager_->StopPoll();
        manager_->SetTransmit(nullptr);
        manager_.reset();
        console_.Attach(nullptr);
    }

    std::string Console() { return consoleText_.Text(); }

    // Ticks until the websocket that the open started is up.
    void TickUntilOpen() {
        ASSERT_EQ(cloud_->GetState(), kConduitConnecting);
        ASSERT_TRUE(Eventually([&] {
            cloud_->Tick();
            return cloud_->GetState() != kConduitConnecting;
        }));
        ASSERT_EQ(cloud_->GetState(), kConduitOpen) << Console();
    }

    // Open as far as the relay too: the hub may see its side of the
    // handshake done before the relay's thread counts the connection, and a
    // push or close made before that reaches nobody.
    void Connect() {
        ASSERT_TRUE(cloud_->Open()) << Console();
        TickUntilOpen();
        ASSERT_TRUE(relay_->WaitForOpenConnections(1, kPatience));
    }

    // Ticks until the login that the open started has its answer.
    void TickUntilLoggedIn() {
        ASSERT_TRUE(cloud_->loggingIn());
        ASSERT_TRUE(Eventually([&] {
            cloud_->Tick();
            return !cloud_->loggingIn();
        }));
    }

    // The open's login, to its end.
    void OpenAndLogIn() {
        ASSERT_TRUE(cloud_->Open()) << Console();
        ASSERT_NO_FATAL_FAILURE(TickUntilLoggedIn());
    }

    // One request from the module, handled as the hub's poll would.
    void Request(Module& module, const Bytes& request) {
        module.server->Write(request.data(), request.size());
        manager_->PollMailslot();
    }

    // A module with a cooked filter on `cookedDgn`.
    Module Register(const std::string& name, std::uint32_t cookedDgn) {
        Module m;
        m.slot = MailslotReader::Create(mailslot::ClientSlotName(name));
        m.server = MailslotWriter::Open(mailslot::kServerSlotName);
        if (!m.slot || !m.server) {
            ADD_FAILURE() << "no mailslots";
            return m;
        }
        Request(m, mailslot::EncodeRegisterClient(name));
        auto registered = m.Next();
        m.token = registered ? mailslot::DecodeClientRegistered(*registered).value_or(0) : 0;
        EXPECT_NE(m.token, 0u);
        Request(m, mailslot::EncodePgnFilterRequest(mailslot::kAddPGNFilter, m.token, cookedDgn));
        EXPECT_TRUE(m.Next());  // the filter's acknowledgement
        return m;
    }

    static void ExpectCooked(Module& module, std::uint32_t dgn, std::uint8_t source,
                             const Bytes& data) {
        auto record = module.Next();
        ASSERT_TRUE(record);
        auto cooked = mailslot::DecodeCooked(*record);
        ASSERT_TRUE(cooked);
        EXPECT_EQ(cooked->dgn, dgn);
        EXPECT_EQ(cooked->source, source);
        EXPECT_EQ(Bytes(cooked->data.begin(), cooked->data.begin() + cooked->length), data);
    }

    qx::platform::SettingsStore& store() { return *store_; }

    std::optional<qx::kit::ScopedEnv> slotsRoot_;  // outlives every thread below
    RecordingConsole consoleText_;
    ConsoleOutput console_;
    FakePrompt prompt_;
    FakeNotifier notifier_;
    FakeDeviceList devices_;
    std::unique_ptr<qx::platform::SettingsStore> store_;
    std::unique_ptr<RVCManager> manager_;
    std::unique_ptr<Conduit> null_;
    std::unique_ptr<HubTransmitter> transmitter_;
    std::unique_ptr<CloudConduit> cloud_;
};

TEST_F(CloudConduitTest, LogsInWithTheDialogsValuesAndNeverShowsThePassword) {
    store().WriteString(kHubSettingsSection, "CirrovaneUserName", "bob");
    store().WriteString(kHubSettingsSection, "CirrovaneID", "RV-0");
    store().WriteDword(kHubSettingsSection, "CirrovaneIDType", 1);
    MakeConduit();
    ASSERT_NO_FATAL_FAILURE(OpenAndLogIn());

    // The dialog opens with the last login's user, ID and type, never a password.
    EXPECT_EQ(prompt_.shown.userName, "bob");
    EXPECT_EQ(prompt_.shown.id, "RV-0");
    EXPECT_EQ(prompt_.shown.idType, 1);
    EXPECT_EQ(prompt_.shown.password, "");
    EXPECT_EQ(prompt_.shown.code, "");

    ASSERT_EQ(relay_->Logins().size(), 1u);
    EXPECT_EQ(relay_->Logins()[0].userName, "ann lee");
    EXPECT_EQ(relay_->Logins()[0].password, "s3cret&pw");

    const std::string port = std::to_string(relay_->port());
    const std::string answer = R"({"dongle":"K7-00315","token":"tok-5d1e"})";
    EXPECT_EQ(Console(), "\r\nConnecting to: https://127.0.0.1:" + port +
                             "/login/credentials.php?username=ann%20lee&password=****\r\n"
                             "Connected to DWN account,  Response = " +
                             std::to_string(answer.size()) +
                             " bytes\r\n"
                             "Created connection with id 0\r\n"
                             "Connection ID: 0\r\n"
                             "  status : Connecting\r\n"
                             "  uri    : wss://127.0.0.1:" +
                             port +
                             "\r\n"
                             "  server : N/A\r\n"
                             "  error  : \r\n");
    EXPECT_EQ(cloud_->GetIdentity(), "K7-00315");

    // The login is remembered for next time, the password is not.
    std::string registry = qx::kit::ReadFile(store().path());
    EXPECT_NE(registry.find("\"CirrovaneUserName\"=\"ann lee\""), std::string::npos) << registry;
    EXPECT_NE(registry.find("\"CirrovaneID\"=\"RV-1\""), std::string::npos);
    EXPECT_NE(registry.find("\"CirrovaneIDType\"=dword:00000000"), std::string::npos);
    EXPECT_EQ(registry.find("s3cret"), std::string::npos);
    EXPECT_TRUE(notifier_.boxes.empty());
}

TEST_F(CloudConduitTest, OpensOnTheFirstTickThatSeesTheLinkAndSubscribesEverySecond) {
    ASSERT_NO_FATAL_FAILURE(OpenAndLogIn());
    ASSERT_TRUE(relay_->WaitForOpenConnections(1, kPatience));
    EXPECT_EQ(devices_.injections, 0);
    ASSERT_NO_FATAL_FAILURE(TickUntilOpen());
    EXPECT_EQ(devices_.injections, 1);
    // That tick was tick 0 of the counter: subscriptions go out on ticks 0,
    // 5 and 10, and on none between.
    auto expectSubscriptions = [&](std::size_t count, int tick) {
        ASSERT_TRUE(relay_->WaitForReceived(count, kPatience)) << "tick " << tick;
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(relay_->Received().size(), count) << "tick " << tick;
    };
    expectSubscriptions(1, 0);
    for (int tick = 1; tick <= 10; ++tick) {
        cloud_->Tick();
        if (tick % 5 == 0 || tick % 5 == 4)
            expectSubscriptions(1 + static_cast<std::size_t>(tick / 5), tick);
    }
    const std::string subscription =
        "  {\"type\":\"quexarion-connect\",\"token\":\"tok-5d1e\",\"account\":\"RV-1\","
        "\"otc\":4711} ";
    EXPECT_EQ(relay_->Received(),
              (std::vector<std::string>{subscription, subscription, subscription}));
    EXPECT_EQ(relay_->SubscribedCode(), 4711);
    EXPECT_EQ(devices_.injections, 1);
}

// Typed texts are Windows-1252; a websocket text message must be UTF-8 or
// the library refuses to send it.
TEST_F(CloudConduitTest, ATypedIdReachesTheRelayAsUtf8) {
    prompt_.answer.id = "Caf\xE9 7";
    prompt_.answer.idType = 1;
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_TRUE(relay_->WaitForReceived(1, kPatience));
    EXPECT_EQ(
        relay_->Received()[0],
        "  {\"type\":\"quexarion-connect\",\"token\":\"tok-5d1e\",\"serial\":\"Caf\xC3\xA9 7\","
        "\"otc\":4711} ");
    EXPECT_EQ(Console().find("Error sending message"), std::string::npos);
}

TEST_F(CloudConduitTest, ModuleTransmissionsLeaveAsTransmitMessagesOnlyWhileOpen) {
    Module module = Register("CLOUDTX", 0x1FEDA);
    const Bytes data = {1, 2, 3};
    Bytes request = mailslot::EncodeSendFromAddress(249, 0xEA00, 6, data);

    // Logging in, then connecting: the frame is dropped.
    ASSERT_TRUE(cloud_->Open());
    Request(module, request);
    ASSERT_NO_FATAL_FAILURE(TickUntilLoggedIn());
    Request(module, request);

    ASSERT_NO_FATAL_FAILURE(TickUntilOpen());
    Request(module, request);
    ASSERT_TRUE(relay_->WaitForReceived(2, kPatience));
    EXPECT_EQ(relay_->Received()[1],
              " {\"type\":\"quexarion-send\", \"token\":\"tok-5d1e\",\"account\":\"RV-1\","
              "\"otc\":4711,\"pgn\":59904,\"address\":249,\"priority\":6,\"data\":[1,2,3]}");
    EXPECT_EQ(relay_->Received().size(), 2u);
}

TEST_F(CloudConduitTest, RelayFramesReachModulesAsCookedRecords) {
    Module module = Register("CLOUDRX", 0x1FEDA);
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_TRUE(Eventually([&] { return relay_->SubscribedCode() == 4711; }));

    relay_->PushText(R"({"code":4712,"sa":66,"pgn":130778,"data":[9]})");  // another vehicle's code
    relay_->PushFrame(0x42, 0x1FEDA, {1, 2, 3});
    ExpectCooked(module, 0x1FEDA, 0x42, {1, 2, 3});
    EXPECT_FALSE(module.Next(200ms)) << "the frame with the other code got through";
}

// Numbers that do not fit a frame's fields drop the message, counted: none
// of them reaches a module as some frame no node sent.
TEST_F(CloudConduitTest, RelayNumbersThatDoNotFitDropTheMessage) {
    Module module = Register("CLOUDFIT", 0x1FEDA);
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_TRUE(Eventually([&] { return relay_->SubscribedCode() == 4711; }));

    relay_->PushText(R"({"code":4711,"sa":66,"pgn":130778,"data":[300,-1,1.9,256,0,0,0,7]})");
    relay_->PushText(R"({"code":4711,"sa":322,"pgn":130778,"data":[1]})");
    relay_->PushText(R"({"code":4711,"sa":66,"pgn":1099511758775,"data":[2]})");
    relay_->PushFrame(0x42, 0x1FEDA, {3});
    ExpectCooked(module, 0x1FEDA, 0x42, {3});
    EXPECT_FALSE(module.Next(200ms)) << "a message whose numbers do not fit got through";
    EXPECT_EQ(cloud_->refusedIn(), 3u);
}

// The relay does not say what priority a frame had on the distant bus: its
// raw record carries priority 7 and flag 0, and the hub's own time stamp in
// microseconds.
TEST_F(CloudConduitTest, RelayFramesGiveRawRecordsWithPriority7) {
    Module module = Register("CLOUDRAW", 0x1FEDA);
    Request(module,
            mailslot::EncodeAddressFilterRequest(mailslot::kAddRawFilter, module.token, 0xFF));
    ASSERT_TRUE(module.Next());  // the filter's acknowledgement
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_TRUE(Eventually([&] { return relay_->SubscribedCode() == 4711; }));

    const auto micros = [] {
        return static_cast<std::uint32_t>(qx::platform::PerformanceCounter() /
                                          (qx::platform::PerformanceFrequency() / 1'000'000));
    };
    const std::uint32_t before = micros();
    relay_->PushFrame(0x42, 0x1FEDA, {1, 2, 3});
    std::optional<rvc::RawFrameRecord> raw;
    while (!raw) {
        auto record = module.Next();
        ASSERT_TRUE(record);
        if (!record->empty() && (*record)[0] == mailslot::kRawRecord)
            raw = mailslot::DecodeRaw(*record);
    }
    const std::uint32_t after = micros();
    EXPECT_EQ(raw->dgn, 0x1FEDAu);
    EXPECT_EQ(raw->source, 0x42);
    EXPECT_EQ(raw->priority, 7);
    EXPECT_EQ(raw->flag, 0);
    ASSERT_EQ(raw->length, 3);
    EXPECT_EQ(Bytes(raw->data.begin(), raw->data.begin() + 3), (Bytes{1, 2, 3}));
    EXPECT_LE(static_cast<std::uint32_t>(raw->timestamp - before),
              static_cast<std::uint32_t>(after - before));
}

TEST_F(CloudConduitTest, TextThatIsNotJsonIsEchoedToTheConsole) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    relay_->PushText("relay maintenance at 02:00");
    ASSERT_TRUE(
        Eventually([&] { return Console().find("[Bad JSON Object]") != std::string::npos; }));
    EXPECT_NE(Console().find("\r\n[Bad JSON Object] relay maintenance at 02:00\r\n"),
              std::string::npos);
    EXPECT_EQ(cloud_->refusedIn(), 1u);
}

// A message of megabytes is refused unread and counted, and the frame
// behind it still comes through; the console shows only its start.
TEST_F(CloudConduitTest, AHugeMessageIsRefusedAndTheFrameBehindItComes) {
    Module module = Register("CLOUDBIG", 0x1FEDA);
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_TRUE(Eventually([&] { return relay_->SubscribedCode() == 4711; }));

    relay_->PushText(std::string(10u << 20, '['));
    relay_->PushFrame(0x42, 0x1FEDA, {5});
    ExpectCooked(module, 0x1FEDA, 0x42, {5});
    EXPECT_EQ(cloud_->refusedIn(), 1u);
    const std::string said = Console();
    EXPECT_NE(said.find("[Relay message too long or too deep] [[["), std::string::npos);
    EXPECT_LT(said.size(), 4096u);
}

TEST_F(CloudConduitTest, ARelayCloseStopsTheConduitAtTheNextTick) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    int clearsBefore = devices_.clears;
    relay_->CloseAll(1000, "session over");
    ASSERT_TRUE(relay_->WaitForOpenConnections(0, kPatience));
    ASSERT_TRUE(Eventually([&] {
        cloud_->Tick();
        return cloud_->GetState() == kConduitClosed;
    }));
    EXPECT_NE(Console().find("Connection failed to Open.  Id=0  Sts=Closed\r\n"),
              std::string::npos);
    EXPECT_GT(devices_.clears, clearsBefore);  // the tables were reset
    cloud_->Tick();
    EXPECT_EQ(cloud_->GetState(), kConduitClosed);
    // The window is told, once, with what to do.
    EXPECT_EQ(cloud_->losses(), 1u);
    EXPECT_EQ(cloud_->lastLoss().text, "Cirrovane relay connection lost");
    EXPECT_EQ(cloud_->lastLoss().remedy, "check the network and choose Connect > Cloud");
    EXPECT_TRUE(notifier_.boxes.empty()) << "no box from the tick itself";
}

// A login that fails is said in the window as a lost adapter is (title and
// one box): the Part's line, why, and what to do; the tick itself shows no
// box, so the window's timer never waits on one.
TEST_F(CloudConduitTest, LoginFailuresAreSaidInTheWindowWithTheirReason) {
    using qx::sim::LoginAnswer;
    struct Case {
        const char* what;
        LoginAnswer answer;
        const char* line;
        const char* box;
    };
    const Case cases[] = {
        {"no token", LoginAnswer::NoToken, "Cirrovane did not recognize the login.\r\n",
         "Cirrovane did not recognize the login.\r\n"
         "Check the user name and password, then choose Connect > Cloud."},
        {"not JSON", LoginAnswer::NotJson, "Cirrovane did not return a valid response.\r\n",
         "Cirrovane did not return a valid response.\r\nThe answer is not a login answer.\r\n"
         "Check the network and the relay host, then choose Connect > Cloud."},
        {"empty", LoginAnswer::Empty, "Cirrovane did not return a valid response.\r\n", nullptr},
        {"HTTP error", LoginAnswer::HttpError, "Cirrovane did not return a valid response.\r\n",
         nullptr},
        {"oversized", LoginAnswer::Oversized, "Error [63] connecting to Cirrovane account\r\n",
         "Error [63] connecting to Cirrovane account\r\n"
         "The relay's answer is larger than a login answer can be.\r\n"
         "Check the network and the relay host, then choose Connect > Cloud."},
    };
    std::uint32_t losses = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        relay_->SetLoginAnswer(c.answer);
        ASSERT_NO_FATAL_FAILURE(OpenAndLogIn());
        EXPECT_EQ(cloud_->GetState(), kConduitClosed);
        EXPECT_TRUE(notifier_.boxes.empty());
        ASSERT_EQ(cloud_->losses(), ++losses);
        const Conduit::Loss loss = cloud_->lastLoss();
        EXPECT_EQ(loss.caption, "Cirrovane Connection Error");
        EXPECT_EQ(loss.box.rfind(c.line, 0), 0u) << loss.box;
        if (c.box != nullptr) {
            EXPECT_EQ(loss.box, c.box);
        }
        EXPECT_NE(Console().find(c.line), std::string::npos);
    }
    EXPECT_EQ(relay_->OpenConnections(), 0u);
    EXPECT_EQ(cloud_->connectionId(), -1);
}

TEST_F(CloudConduitTest, ATokenWithoutDongleLeavesTheIdentityUnknown) {
    relay_->SetLoginAnswer(qx::sim::LoginAnswer::TokenOnly);
    ASSERT_NO_FATAL_FAILURE(Connect());
    EXPECT_EQ(cloud_->GetIdentity(), "NOTFOUND");
}

TEST_F(CloudConduitTest, AnUnreachableOrUnverifiedRelayFailsTheLogin) {
    struct Case {
        const char* what;
        std::string host;
        std::string caFile;
        const char* text;
    };
    const std::string deadHost = "127.0.0.1:1";
    qx::sim::TestCertificateAuthority stranger(dir_.path(), "stranger-ca");
    const Case cases[] = {
        {"nothing listens", deadHost, ca_->certFile(),
         "Error [7] connecting to Cirrovane account\r\n"
         "The relay refused the connection or cannot be reached.\r\n"
         "Check the network and the relay host, then choose Connect > Cloud."},
        {"unknown authority", Host(), stranger.certFile(),
         "Error [60] connecting to Cirrovane account\r\n"
         "The relay's certificate is not from a trusted authority.\r\n"
         "Check the network and the relay host, then choose Connect > Cloud."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store().WriteString(kHubSettingsSection, "CirrovaneHost", c.host);
        store().WriteString(kHubSettingsSection, "CirrovaneCAFile", c.caFile);
        MakeConduit();
        ASSERT_NO_FATAL_FAILURE(OpenAndLogIn());
        EXPECT_EQ(cloud_->GetState(), kConduitClosed);
        ASSERT_EQ(cloud_->losses(), 1u);
        EXPECT_EQ(cloud_->lastLoss().box, c.text);
        EXPECT_TRUE(notifier_.boxes.empty());
    }
    EXPECT_TRUE(relay_->Logins().empty());
}

// The login runs beside the window: the open returns at once however long
// the relay takes, a silent relay ends in a time-out said as such, and a
// disconnect meanwhile ends the login without a word.
TEST_F(CloudConduitTest, ASilentLoginServerNeverHoldsTheWindow) {
    SilentListener silent;
    store().WriteString(kHubSettingsSection, "CirrovaneHost", silent.Host());
    MakeConduit();
    cloud_->SetLoginTimeouts(300, 600);

    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(cloud_->Open());
    cloud_->Tick();
    // Still logging in once they return: they did not wait for the login,
    // which only its time-out ends. The bound is for a hang.
    EXPECT_LT(std::chrono::steady_clock::now() - start, kit::Patient(2s));
    EXPECT_TRUE(cloud_->loggingIn());
    EXPECT_EQ(cloud_->GetState(), kConduitConnecting);
    ASSERT_NO_FATAL_FAILURE(TickUntilLoggedIn());
    EXPECT_EQ(cloud_->lastLoss().box,
              "Error [28] connecting to Cirrovane account\r\n"
              "The relay did not answer in time.\r\n"
              "Check the network and the relay host, then choose Connect > Cloud.");
    EXPECT_EQ(cloud_->lastLoss().text,
              "Error [28] connecting to Cirrovane account (the relay did not answer in time)");

    cloud_->SetLoginTimeouts(60'000, 60'000);
    ASSERT_TRUE(cloud_->Open());
    start = std::chrono::steady_clock::now();
    cloud_->Stop();
    // Far below the login's minute, which a Stop that waited would take.
    EXPECT_LT(std::chrono::steady_clock::now() - start, kit::Patient(5s));
    EXPECT_FALSE(cloud_->loggingIn());
    EXPECT_EQ(cloud_->GetState(), kConduitClosed);
    for (int tick = 0; tick < 5; ++tick) {
        cloud_->Tick();
    }
    EXPECT_EQ(cloud_->losses(), 1u);
    EXPECT_EQ(cloud_->GetState(), kConduitClosed);
    start = std::chrono::steady_clock::now();
    cloud_.reset();  // waits for the cancelled login's thread
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

// After a good login, a data stream that cannot be made is said in the
// window with its reason; the console's "Connection failed to Open" stays.
TEST_F(CloudConduitTest, AFailedDataStreamIsSaidWithItsReason) {
    qx::sim::TestCertificateAuthority stranger(dir_.path(), "stranger-ca");
    struct Case {
        const char* what;
        std::function<std::uint16_t()> start;  // the data stream's port
        const char* reason;
    };
    std::unique_ptr<qx::sim::FakeRelay> other;
    SilentListener silent;
    SilentListener closing(SilentListener::kCloseAtOnce);
    auto relayWith = [&](qx::sim::ServerCertificate certificate) {
        qx::sim::FakeRelay::Options options;
        options.certificate = std::move(certificate);
        other = std::make_unique<qx::sim::FakeRelay>(options);
        return other->port();
    };
    const Case cases[] = {
        {"self-signed by a stranger",
         [&] {
             return relayWith(stranger.IssueServer("stranger-relay", {"127.0.0.1", "localhost"}));
         },
         "the relay's certificate was refused"},
        {"another host's name",
         [&] { return relayWith(ca_->IssueServer("other-host", {"relay.example.net"})); },
         "the relay's certificate was refused"},
        {"silent", [&] { return silent.port(); }, "the relay did not answer in time"},
        {"closes mid-handshake", [&] { return closing.port(); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store().WriteDword(kHubSettingsSection, "CirrovaneWebsocketPort", c.start());
        MakeConduit();
        ASSERT_NO_FATAL_FAILURE(OpenAndLogIn());
        ASSERT_TRUE(Eventually([&] {
            cloud_->Tick();
            return cloud_->GetState() == kConduitClosed;
        }));
        ASSERT_EQ(cloud_->losses(), 1u);
        const Conduit::Loss loss = cloud_->lastLoss();
        EXPECT_EQ(loss.caption, "Cirrovane Connection Error");
        EXPECT_EQ(loss.text.rfind("Cirrovane data stream connection failed (", 0), 0u) << loss.text;
        if (c.reason != nullptr) {
            EXPECT_NE(loss.text.find(c.reason), std::string::npos) << loss.text;
        }
        EXPECT_EQ(loss.remedy, "check the network and the relay, then choose Connect > Cloud");
        EXPECT_NE(Console().find("Connection failed to Open.  Id=0  Sts=Failed\r\n"),
                  std::string::npos);
        EXPECT_EQ(Console().find("Error initiating close"), std::string::npos) << Console();
        EXPECT_TRUE(notifier_.boxes.empty());
        other.reset();
    }
}

TEST_F(CloudConduitTest, ACancelledDialogOrAMissingHostSendsNothing) {
    prompt_.ok = false;
    EXPECT_FALSE(cloud_->Open());
    EXPECT_TRUE(notifier_.boxes.empty());

    store().WriteString(kHubSettingsSection, "CirrovaneHost", "");
    MakeConduit();
    prompt_.ok = true;
    EXPECT_FALSE(cloud_->Open());
    ASSERT_EQ(notifier_.boxes.size(), 1u);
    EXPECT_EQ(notifier_.boxes[0].second,
              "No Cirrovane host is set: enter the relay's host in the login dialog.\r\n");
    EXPECT_EQ(prompt_.runs, 2) << "the dialog is where the host is entered";
    EXPECT_TRUE(relay_->Logins().empty());
    EXPECT_EQ(Console().find("Connecting to:"), std::string::npos);
}

// A second login must not leave the first websocket open behind it, nor let
// its frames through.
TEST_F(CloudConduitTest, AReopenClosesTheEarlierConnectionFirst) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    prompt_.answer.code = "5150";
    ASSERT_TRUE(cloud_->Reopen());
    ASSERT_TRUE(Eventually([&] { return relay_->CloseCodes().size() == 1; }));
    EXPECT_EQ(relay_->CloseCodes()[0], 1000);
    ASSERT_NO_FATAL_FAILURE(TickUntilOpen());
    EXPECT_EQ(cloud_->connectionId(), 1);
    ASSERT_TRUE(Eventually([&] { return relay_->SubscribedCode() == 5150; }));
    EXPECT_EQ(relay_->OpenConnections(), 1u);
}

// A disconnect or a new login while the websocket is still being made must
// not leave that websocket to open later behind the hub's back.
TEST_F(CloudConduitTest, StopOrReopenDuringTheHandshakeClosesThatConnection) {
    relay_->SetHandshakeDelay(300ms);
    ASSERT_NO_FATAL_FAILURE(OpenAndLogIn());
    ASSERT_EQ(cloud_->GetState(), kConduitConnecting);
    cloud_->Stop();
    EXPECT_EQ(cloud_->GetState(), kConduitClosed);
    ASSERT_TRUE(Eventually([&] { return relay_->CloseCodes().size() == 1; })) << Console();

    ASSERT_NO_FATAL_FAILURE(OpenAndLogIn());
    ASSERT_EQ(cloud_->GetState(), kConduitConnecting);
    prompt_.answer.code = "5150";
    ASSERT_TRUE(cloud_->Reopen());
    ASSERT_NO_FATAL_FAILURE(TickUntilOpen());
    EXPECT_EQ(cloud_->connectionId(), 2);
    ASSERT_TRUE(Eventually([&] { return relay_->SubscribedCode() == 5150; }));
    ASSERT_TRUE(Eventually([&] { return relay_->CloseCodes().size() == 2; })) << Console();
    EXPECT_EQ(relay_->CloseCodes(), (std::vector<int>{1000, 1000}));
    EXPECT_EQ(relay_->OpenConnections(), 1u);
}

// The path to the relay frozen (no close, no reset, nothing passes either
// way): the hub's keep-alives go unanswered, and within its read bound the
// link is said lost and stopped as a closed one is. What the hub was asked
// to send meanwhile never reaches the relay, not even once the path thaws.
// A quiet but working link, whose keep-alives are answered, stays open.
TEST_F(CloudConduitTest, AFrozenLinkIsSaidLostWithinItsBoundAndSendsNothingOld) {
    FreezableLink path(relay_->port());
    store().WriteString(kHubSettingsSection, "CirrovaneHost", path.Host());
    store().WriteDword(kHubSettingsSection, "CirrovaneWebsocketPort", path.port());
    const auto readBound = qx::kit::Patient(1500ms);
    const LinkLiveness::Bounds bounds{static_cast<std::uint64_t>(readBound.count() / 5),
                                      static_cast<std::uint64_t>(readBound.count())};
    MakeConduit(bounds);
    ASSERT_NO_FATAL_FAILURE(Connect());

    // The relay says nothing of its own: only the answers to keep-alives
    // keep the link open through two read bounds.
    const auto quietUntil = std::chrono::steady_clock::now() + 2 * readBound;
    while (std::chrono::steady_clock::now() < quietUntil) {
        cloud_->Tick();
        ASSERT_EQ(cloud_->GetState(), kConduitOpen) << Console();
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(relay_->WaitForReceived(1, kPatience));  // a subscription at least

    const int clearsBefore = devices_.clears;
    path.Freeze();
    const auto frozenAt = std::chrono::steady_clock::now();
    transmitter_->SendFromHub(mailslot::EncodeSendFrame(0x1FEDA, 6, Bytes{0xDE, 0xAD}));
    ASSERT_TRUE(Eventually([&] {
        cloud_->Tick();
        return cloud_->GetState() == kConduitClosed;
    }));
    const auto saidAfter = std::chrono::steady_clock::now() - frozenAt;
    EXPECT_LT(saidAfter, readBound + qx::kit::Patient(1000ms)) << "said within the read bound";
    EXPECT_EQ(cloud_->losses(), 1u);
    EXPECT_EQ(cloud_->lastLoss().text, "Cirrovane relay connection lost");
    EXPECT_GT(devices_.clears, clearsBefore) << "the tables reset as at a close";
    EXPECT_NE(Console().find("no answer from the relay for"), std::string::npos) << Console();

    // The path comes back; a new connection carries a new frame, and only it.
    ASSERT_TRUE(Eventually([&] { return path.resetsSeen() == 1; }))
        << "the hub's end reset, not drained";
    path.Thaw();
    ASSERT_TRUE(relay_->WaitForOpenConnections(0, kPatience));
    ASSERT_NO_FATAL_FAILURE(Connect());
    transmitter_->SendFromHub(mailslot::EncodeSendFrame(0x1FEDA, 6, Bytes{0x01}));
    auto carried = [&](const std::string& data) {
        const std::vector<std::string> received = relay_->Received();
        return std::count_if(received.begin(), received.end(), [&](const std::string& text) {
            return text.find("\"data\":" + data) != std::string::npos;
        });
    };
    ASSERT_TRUE(Eventually([&] { return carried("[1]") == 1; }));
    EXPECT_EQ(carried("[222,173]"), 0) << "the frame asked for while frozen never went out";
}

// The relay carries the hub's frames to the simulated vehicle bus and the
// bus's frames back to the hub's modules.
TEST_F(CloudConduitTest, CarriesFramesToAndFromASimulatedBus) {
    qx::sim::Segment segment;
    qx::sim::RelayBusBridge bridge(*relay_, segment);
    struct Tap : qx::sim::Endpoint {
        // Off the segment before it goes, also when an assertion ends the test early.
        ~Tap() override { DetachFromSegment(); }
        void OnFrame(const qx::sim::CanFrame& frame, std::uint64_t) override {
            std::lock_guard<std::mutex> lock(mutex);
            frames.push_back(frame);
        }
        void Put(const qx::sim::CanFrame& frame) { Send(frame); }
        std::vector<qx::sim::CanFrame> Frames() {
            std::lock_guard<std::mutex> lock(mutex);
            return frames;
        }
        std::mutex mutex;
        std::vector<qx::sim::CanFrame> frames;
    } tap;
    segment.Attach(tap);
    segment.Start(2ms);

    Module module = Register("CLOUDBUS", 0x1FFB7);
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_TRUE(Eventually([&] { return relay_->SubscribedCode() == 4711; }));

    const Bytes command = {0x01, 0xC8, 0xFF};
    Bytes request = mailslot::EncodeSendFrame(0x1FFB8, 6, command);
    Request(module, request);
    ASSERT_TRUE(Eventually([&] { return !tap.Frames().empty(); }));
    EXPECT_EQ(tap.Frames()[0],
              qx::sim::CanFrame::Make(j1939::MakeId(6, 0x1FFB8, 249), {0x01, 0xC8, 0xFF}));

    tap.Put(qx::sim::CanFrame::Make(j1939::MakeId(6, 0x1FFB7, 0x48), {0x01, 0x64, 0x20, 0x03}));
    ExpectCooked(module, 0x1FFB7, 0x48, {0x01, 0x64, 0x20, 0x03});

    segment.Stop();
    segment.Detach(tap);
}

}  // namespace

}  // namespace qx::hub
