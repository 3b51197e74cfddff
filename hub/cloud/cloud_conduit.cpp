#include "hub/cloud/cloud_conduit.h"

#include <cstdarg>
#include <cstdio>
#include <limits>

#include "hub/bus/console_output.h"
#include "hub/bus/rvc_manager.h"
#include "hub/cloud/relay_login.h"
#include "hub/cloud/websocket_endpoint.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace qx::hub {

namespace {

constexpr const char* kNotFound = "NOTFOUND";
// How much of a message the hub could not read the console echoes.
constexpr std::size_t kConsoleEchoBytes = 200;

// The code as typed, read as a decimal number from its leading digits (0
// when there are none); a longer run of digits than fits stops growing.
std::int32_t ParseCode(const std::string& text) {
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + (c - '0');
        if (value > std::numeric_limits<std::int32_t>::max()) {
            return std::numeric_limits<std::int32_t>::max();
        }
    }
    return static_cast<std::int32_t>(value);
}

}  // namespace

std::string DataStreamFailureReason(const std::string& error) {
    auto has = [&](const char* word) { return error.find(word) != std::string::npos; };
    std::string reason;
    if (has("certificate") || has("verify")) {
        reason = "the relay's certificate was refused";
    } else if (has("Timer Expired") || has("timed out") || has("timeout")) {
        reason = "the relay did not answer in time";
    } else if (has("handshake") || has("Handshake")) {
        reason = "the secure handshake with the relay failed";
    } else if (has("refused")) {
        reason = "the relay refused the connection";
    }
    if (error.empty()) {
        return reason;
    }
    return reason.empty() ? error : reason + ": " + error;
}

CloudConduit::CloudConduit(RVCManager& manager, ConsoleOutput& console, CloudLoginPrompt& prompt,
                           qx::platform::MessageNotifier& notifier,
                           qx::platform::SettingsStore& settings, LinkLiveness::Bounds liveness)
    : Conduit(manager, settings),
      manager_(manager),
      console_(console),
      prompt_(prompt),
      notifier_(notifier),
      userName_(kHubSettingsSection, "CirrovaneUserName", "", settings),
      id_(kHubSettingsSection, "CirrovaneID", "", settings),
      idType_(kHubSettingsSection, "CirrovaneIDType", 0, settings),
      host_(kHubSettingsSection, "CirrovaneHost", "", settings),
      websocketPort_(kHubSettingsSection, "CirrovaneWebsocketPort", 8080, settings),
      caFile_(kHubSettingsSection, "CirrovaneCAFile", "", settings),
      loginConnectMs_(RelayLoginTransfer::kConnectMs),
      loginTotalMs_(RelayLoginTransfer::kTotalMs) {
    endpoint_ = std::make_unique<WebSocketEndpoint>(
        [this](const std::string& text) { console_.Write(text); },
        [this](int connection, const std::string& text) { OnRelayMessage(connection, text); },
        caFile_.Value(), liveness);
}

CloudConduit::~CloudConduit() {
    endpoint_.reset();
}

int CloudConduit::connectionId() const {
    std::lock_guard<std::mutex> lock(sessionMutex_);
    return session_.connectionId;
}

CloudConduit::Session CloudConduit::CopySession() const {
    std::lock_guard<std::mutex> lock(sessionMutex_);
    return session_;
}

std::string CloudConduit::StatusOf(int id) const {
    connection_metadata::ptr record = endpoint_->GetMetadata(id);
    return record ? record->get_status() : std::string();
}

std::string CloudConduit::WebsocketHost() const {
    std::string host = host_.Value();
    if (!host.empty() && host.front() == '[') {
        std::size_t close = host.find(']');
        return close == std::string::npos ? host : host.substr(0, close + 1);
    }
    return host.substr(0, host.find(':'));
}

bool CloudConduit::Open() {
    RelayLoginTransfer login;
    if (!login.valid()) {
        return false;
    }
    CloudLoginPrompt::Fields fields;
    fields.host = host_.Value();
    fields.userName = userName_.Value();
    fields.id = id_.Value();
    fields.idType = idType_.Value();
    if (!prompt_.Run(fields)) {
        return false;
    }
    // The technician enters the relay's host in the dialog, kept for the
    // next login.
    if (!fields.host.empty() && fields.host != host_.Value()) {
        host_.Set(fields.host);
    }
    if (host_.Value().empty()) {
        ReportError("No Cirrovane host is set: enter the relay's host in the login dialog.\r\n");
        return false;
    }
    userName_.Set(fields.userName);
    id_.Set(fields.id);
    idType_.Set(fields.idType);

    // A new login replaces the connection: the old one must not stay open
    // behind it (nor open later, when its handshake still runs), carrying
    // frames of another vehicle. A login still under way gives way too.
    RetireLogin();
    int previous = connectionId();
    if (previous != -1) {
        const std::string status = StatusOf(previous);
        if (status == WebSocketEndpoint::kOpen || status == WebSocketEndpoint::kConnecting) {
            endpoint_->Close(previous, "");
            Conduit::SetState(kConduitClosed);
        }
    }

    const std::string host = host_.Value();
    console_.Printf("\r\nConnecting to: %s\r\n", login.RedactedUrl(host, fields.userName).c_str());
    loginFields_ = {fields.id, fields.code, fields.idType};
    login_ = std::make_unique<RelayLoginJob>(login.Url(host, fields.userName, fields.password),
                                             caFile_.Value(), loginConnectMs_, loginTotalMs_);
    Conduit::SetState(kConduitConnecting);
    return true;
}

void CloudConduit::RetireLogin() {
    std::erase_if(retiredLogins_, [](const auto& job) { return job->Done(); });
    if (login_) {
        // Its thread ends on its own once libcurl sees the cancel; the
        // window does not wait for it.
        login_->Cancel();
        retiredLogins_.push_back(std::move(login_));
    }
}

void CloudConduit::FailOpen(const std::string& line, const std::string& reason,
                            const std::string& remedy) {
    console_.Printf("%s\r\n", line.c_str());
    if (!reason.empty()) {
        console_.Printf("  (%s)\r\n", reason.c_str());
    }
    Conduit::SetState(kConduitClosed);
    const std::string reasonLine = reason.empty() ? std::string() : AsSentence(reason) + ".\r\n";
    ReportLoss({kErrorCaption, reason.empty() ? line : line + " (" + reason + ")", remedy,
                line + "\r\n" + reasonLine + AsSentence(remedy) + "."});
}

void CloudConduit::FinishLogin() {
    const RelayLoginResult result = login_->Take();
    login_.reset();
    const LoginFields fields = std::move(loginFields_);
    constexpr const char* kCheckNetwork =
        "check the network and the relay host, then choose Connect > Cloud";
    if (result.code != 0) {
        FailOpen("Error [" + std::to_string(result.code) + "] connecting to Cirrovane account",
                 LoginFailureReason(result.code, result.verify), kCheckNetwork);
        return;
    }
    console_.Printf("Connected to DWN account,  Response = %d bytes\r\n",
                    static_cast<int>(result.body.size()));

    RelayLoginAnswer answer = ParseRelayLoginAnswer(result.body);
    if (answer.kind == RelayLoginAnswer::Kind::Invalid) {
        FailOpen("Cirrovane did not return a valid response.", "the answer is not a login answer",
                 kCheckNetwork);
        return;
    }
    if (answer.kind == RelayLoginAnswer::Kind::NoToken) {
        FailOpen("Cirrovane did not recognize the login.", "",
                 "check the user name and password, then choose Connect > Cloud");
        return;
    }

    const std::string uri =
        "wss://" + WebsocketHost() + ":" + std::to_string(websocketPort_.Value());
    int id;
    {
        std::lock_guard<std::mutex> lock(sessionMutex_);
        session_.relay.token = answer.token;
        // The JSON texts are UTF-8; what was typed is Windows-1252.
        session_.relay.id = qx::platform::Cp1252ToUtf8(fields.id);
        session_.relay.otc = ParseCode(fields.code);
        session_.relay.bySerial = fields.idType == 1;
        session_.dongle = answer.dongle ? qx::platform::Utf8ToCp1252(*answer.dongle) : kNotFound;
        id = endpoint_->Connect(uri);
        if (id != -1) {
            session_.connectionId = id;
        }
    }
    if (id == -1) {
        FailOpen("Failed to make secure connection to Cirrovane data stream",
                 "the relay's address cannot be used", kCheckNetwork);
        return;
    }

    console_.Printf("Created connection with id %d\r\n", id);
    if (connection_metadata::ptr record = endpoint_->GetMetadata(id)) {
        console_.Printf("Connection ID: %d\r\n", record->get_id());
        console_.Printf("  status : %s\r\n", record->get_status().c_str());
        console_.Printf("  uri    : %s\r\n", record->get_uri().c_str());
        console_.Printf("  server : %s\r\n", record->get_server().c_str());
        console_.Printf("  error  : %s\r\n", record->get_error().c_str());
    } else {
        console_.Printf("Error finding metadata\r\n");
    }
}

bool CloudConduit::Reopen() {
    return Open();
}

void CloudConduit::Stop() {
    RetireLogin();
    int id = connectionId();
    // A connection that failed or closed already has nothing to close.
    if (const std::string status = StatusOf(id);
        id != -1 &&
        (status == WebSocketEndpoint::kOpen || status == WebSocketEndpoint::kConnecting)) {
        endpoint_->Close(id, "");
    }
    // Only an open link has fed the tables: one still connecting leaves the
    // working adapter's devices and statistics alone.
    if (GetState() == kConduitOpen) {
        manager_.ResetTables();
    }
    Conduit::SetState(kConduitClosed);
}

void CloudConduit::SetState(ConduitState state) {
    if (state == kConduitDisabled) {
        Stop();
    }
    Conduit::SetState(state);
}

std::string CloudConduit::GetIdentity() const {
    std::lock_guard<std::mutex> lock(sessionMutex_);
    return session_.dongle;
}

void CloudConduit::Tick() {
    std::erase_if(retiredLogins_, [](const auto& job) { return job->Done(); });
    if (login_) {
        if (login_->Done()) {
            FinishLogin();
        }
        return;
    }
    ConduitState state = GetState();
    if (state != kConduitOpen && state != kConduitConnecting) {
        return;
    }
    Session session = CopySession();
    std::string status = StatusOf(session.connectionId);
    if (status.empty()) {
        StopLost(state, "");
        return;
    }
    if (status == WebSocketEndpoint::kConnecting) {
        return;
    }
    if (status == WebSocketEndpoint::kOpen) {
        if (state == kConduitConnecting) {
            manager_.InjectHubRecords();
            Conduit::SetState(kConduitOpen);
            tickCounter_ = 0;
        }
        if (tickCounter_ == 0) {
            endpoint_->Send(session.connectionId, RelaySubscriptionMessage(session.relay));
        }
        // Every fifth tick: once a second.
        tickCounter_ = (tickCounter_ + 1) % 5;
        return;
    }
    console_.Printf("Connection failed to Open.  Id=%d  Sts=%s\r\n", session.connectionId,
                    status.c_str());
    connection_metadata::ptr record = endpoint_->GetMetadata(session.connectionId);
    StopLost(state, record ? record->get_error() : std::string());
}

void CloudConduit::StopLost(ConduitState state, const std::string& error) {
    Stop();
    // Said where the technician looks, not only on the console: an open
    // connection that the relay or the network ended is lost; one that never
    // opened failed, and its reason tells a refused certificate from a relay
    // that did not answer.
    constexpr const char* kRemedy = "check the network and choose Connect > Cloud";
    if (state == kConduitOpen) {
        ReportLoss({kErrorCaption, "Cirrovane relay connection lost", kRemedy, ""});
        return;
    }
    const std::string reason = DataStreamFailureReason(error);
    ReportLoss({kErrorCaption,
                "Cirrovane data stream connection failed" +
                    (reason.empty() ? std::string() : " (" + reason + ")"),
                "check the network and the relay, then choose Connect > Cloud", ""});
}

void CloudConduit::SendFrame(std::uint32_t dgn, std::uint8_t source, std::uint8_t priority,
                             std::span<const std::uint8_t> data) {
    if (GetState() != kConduitOpen) {
        return;
    }
    Session session = CopySession();
    if (StatusOf(session.connectionId) != WebSocketEndpoint::kOpen) {
        return;
    }
    endpoint_->SendFresh(session.connectionId,
                         RelayTransmitMessage(session.relay, dgn, source, priority,
                                              static_cast<std::uint16_t>(data.size()), data.data()),
                         kFrameHoldMs, [this] { CountUnsent(1); });
}

void CloudConduit::OnRelayMessage(int connection, const std::string& text) {
    std::int32_t otc;
    {
        std::lock_guard<std::mutex> lock(sessionMutex_);
        if (connection != session_.connectionId) {
            return;
        }
        otc = session_.relay.otc;
    }
    RelayMessageParse parsed = ParseRelayMessage(text, otc);
    if (parsed.kind == RelayMessageParse::Kind::NotJson ||
        parsed.kind == RelayMessageParse::Kind::Oversized) {
        // Dropped, and counted as the relay's input the hub could not take;
        // the console sees its start, never megabytes of it.
        CountRefusedIn(1);
        if (console_.attached()) {
            const std::string shown = text.size() > kConsoleEchoBytes
                                          ? text.substr(0, kConsoleEchoBytes) + "... (" +
                                                std::to_string(text.size()) + " bytes)"
                                          : text;
            console_.Write(parsed.kind == RelayMessageParse::Kind::NotJson
                               ? "\r\n[Bad JSON Object] " + shown + "\r\n"
                               : "\r\n[Relay message too long or too deep] " + shown + "\r\n");
        }
        return;
    }
    if (parsed.kind == RelayMessageParse::Kind::Refused) {
        CountRefusedIn(1);
        return;
    }
    if (parsed.kind != RelayMessageParse::Kind::Frame) {
        return;
    }
    rvc::RawFrameRecord record;
    record.dgn = parsed.frame.dgn;
    record.source = parsed.frame.source;
    record.timestamp = static_cast<std::uint32_t>(
        qx::platform::PerformanceCounter() / (qx::platform::PerformanceFrequency() / 1'000'000));
    record.length = static_cast<std::uint16_t>(parsed.frame.data.size());
    record.priority = 7;
    record.flag = 0;
    std::copy(parsed.frame.data.begin(), parsed.frame.data.end(), record.data.begin());
    manager_.InputFrame(record);
}

void CloudConduit::ReportError(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    console_.Write(text);
    notifier_.ShowMessage({.caption = kErrorCaption, .text = text});
}

}  // namespace qx::hub
