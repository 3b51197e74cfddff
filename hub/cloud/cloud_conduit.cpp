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

CloudConduit::CloudConduit(RVCManager& manager, ConsoleOutput& console, CloudLoginPrompt& prompt,
                           qx::platform::MessageNotifier& notifier,
                           qx::platform::SettingsStore& settings)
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
      caFile_(kHubSettingsSection, "CirrovaneCAFile", "", settings) {
    endpoint_ = std::make_unique<WebSocketEndpoint>(
        [this](const std::string& text) { console_.Write(text); },
        [this](int connection, const std::string& text) { OnRelayMessage(connection, text); },
        caFile_.Value());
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
    if (host_.Value().empty()) {
        ReportError("No Cirrovane host is set (setting \"CirrovaneHost\" of \"Quexarion\").\r\n");
        return false;
    }

    CloudLoginPrompt::Fields fields;
    fields.userName = userName_.Value();
    fields.id = id_.Value();
    fields.idType = idType_.Value();
    if (!prompt_.Run(fields)) {
        return false;
    }
    userName_.Set(fields.userName);
    id_.Set(fields.id);
    idType_.Set(fields.idType);

    // A new login replaces the connection: the old one must not stay open
    // behind it (nor open later, when its handshake still runs), carrying
    // frames of another vehicle.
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
    RelayLoginResult result =
        login.Get(login.Url(host, fields.userName, fields.password), caFile_.Value());
    if (result.code != 0) {
        ReportError("Error [%d] connecting to Cirrovane account\r\n", result.code);
        return false;
    }
    console_.Printf("Connected to DWN account,  Response = %d bytes\r\n",
                    static_cast<int>(result.body.size()));

    RelayLoginAnswer answer = ParseRelayLoginAnswer(result.body);
    if (answer.kind == RelayLoginAnswer::Kind::Invalid) {
        ReportError("Cirrovane did not return a valid response.\r\n");
        return false;
    }
    if (answer.kind == RelayLoginAnswer::Kind::NoToken) {
        ReportError("Cirrovane did not recognize the login.\r\n");
        return false;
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
        ReportError("Failed to make secure connection to Cirrovane data stream\r\n");
        return false;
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
    Conduit::SetState(kConduitConnecting);
    return true;
}

bool CloudConduit::Reopen() {
    return Open();
}

void CloudConduit::Stop() {
    int id = connectionId();
    if (id != -1) {
        endpoint_->Close(id, "");
    }
    manager_.ResetTables();
    Conduit::SetState(kConduitClosed);
}

void CloudConduit::SetState(ConduitState state) {
    if (state == kConduitDisabled) {
        Stop();
    }
    Conduit::SetState(state);
}

bool CloudConduit::HasIdentity() const {
    return GetIdentity() != kNotFound;
}

std::string CloudConduit::GetIdentity() const {
    std::lock_guard<std::mutex> lock(sessionMutex_);
    return session_.dongle;
}

void CloudConduit::Tick() {
    ConduitState state = GetState();
    if (state != kConduitOpen && state != kConduitConnecting) {
        return;
    }
    Session session = CopySession();
    std::string status = StatusOf(session.connectionId);
    if (status.empty()) {
        StopLost(state);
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
    StopLost(state);
}

void CloudConduit::StopLost(ConduitState state) {
    Stop();
    // An open connection that the relay or the network ended is said where
    // the technician looks; one that never opened is a failed connect.
    if (state == kConduitOpen) {
        ReportLoss({kErrorCaption, "Cirrovane relay connection lost",
                    "check the network and choose Connect > Cloud"});
    }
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
    endpoint_->Send(session.connectionId,
                    RelayTransmitMessage(session.relay, dgn, source, priority,
                                         static_cast<std::uint16_t>(data.size()), data.data()));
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
    if (parsed.kind == RelayMessageParse::Kind::NotJson) {
        if (console_.attached()) {
            console_.Write("\r\n[Bad JSON Object] " + text + "\r\n");
        }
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
