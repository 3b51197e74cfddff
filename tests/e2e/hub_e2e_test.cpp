// The hub program end to end: the simulated vehicle (qxsim) behind a
// simulated adapter, found through its environment setting as real hardware
// would be; Quexarion started with its settings file (its window offscreen); the device
// list read through the developer console on loopback; a module registered
// over the mailslots, sending a request onto the bus and receiving the
// answer. Each test runs in its own mailslot folder, settings file,
// configuration folder and console port.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hub/rvc/mailslot_protocol.h"
#include "platform/mailslot.h"
#include "platform/settings.h"
#include "platform/tcp.h"
#include "platform/tests/scratch.h"
#include "platform/text.h"
#include "tests/e2e/e2e_process.h"

namespace {

using namespace std::chrono_literals;
using qx::platform::MailslotReader;
using qx::platform::MailslotWriter;
using qx::platform::testing::ScopedEnv;
using qx::platform::testing::ScratchDir;
using Bytes = std::vector<std::uint8_t>;
using qx::e2e::FreePort;
using qx::e2e::Process;
using qx::e2e::Program;
using qx::e2e::WaitFor;

// The developer console as a developer uses it: a TCP client on loopback.
class ConsoleClient {
  public:
    bool Connect(std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~ConsoleClient() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    // Sends a command line and gathers what comes back until the console
    // has been quiet for a moment.
    std::string Command(const std::string& line) {
        const std::string sent = line + "\r\n";
        if (::send(fd_, sent.data(), sent.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(sent.size())) {
            return {};
        }
        std::string text;
        const auto deadline = std::chrono::steady_clock::now() + 2s;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, text.empty() ? 100 : 150) <= 0) {
                if (!text.empty()) {
                    break;
                }
                continue;
            }
            char buffer[4096];
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) {
                break;
            }
            text.append(buffer, static_cast<std::size_t>(n));
        }
        return text;
    }

  private:
    int fd_ = -1;
};

// A module's side of the mailslot protocol.
class Module {
  public:
    explicit Module(const std::string& name) : name_(name) {}

    bool Register() {
        slot_ = MailslotReader::Create(mailslot::ClientSlotName(name_));
        if (!slot_ ||
            !WaitFor(
                [&] { return (hub_ = MailslotWriter::Open(mailslot::kServerSlotName)) != nullptr; },
                10s)) {
            return false;
        }
        Send(mailslot::EncodeRegisterClient(name_));
        std::optional<Bytes> answer = Next(5s);
        std::optional<std::uint32_t> token =
            answer ? mailslot::DecodeClientRegistered(*answer) : std::nullopt;
        token_ = token.value_or(0);
        return token.has_value();
    }
    bool AddAddressFilter(std::uint8_t address) {
        Send(mailslot::EncodeAddressFilterRequest(mailslot::kAddSAFilter, token_, address));
        const auto ack = mailslot::EncodeAddressFilterReply(mailslot::kAddSAFilter, address);
        return WaitForRecord([&](const Bytes& r) { return r == Bytes(ack.begin(), ack.end()); });
    }
    void Send(const Bytes& message) {
        ASSERT_EQ(hub_->Write(message.data(), message.size()), qx::platform::SlotError::None);
    }
    std::optional<Bytes> Next(std::chrono::milliseconds limit) {
        if (!slot_->WaitForMessage(limit)) {
            return std::nullopt;
        }
        return slot_->Read();
    }
    // Reads records until one satisfies `match`.
    bool WaitForRecord(const std::function<bool(const Bytes&)>& match,
                       std::chrono::milliseconds limit = 10s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            std::optional<Bytes> record = Next(100ms);
            if (record && match(*record)) {
                return true;
            }
        }
        return false;
    }
    std::uint32_t token() const { return token_; }

  private:
    std::string name_;
    std::unique_ptr<MailslotReader> slot_;
    std::unique_ptr<MailslotWriter> hub_;
    std::uint32_t token_ = 0;
};

struct Adapter {
    const char* name;
    const char* qxsimKind;
    const char* variable;
    int adapterType;
    const char* shown;  // as the hub names the adapter it connected
};

void PrintTo(const Adapter& adapter, std::ostream* out) {
    *out << adapter.name;
}

class HubEndToEnd : public ::testing::TestWithParam<Adapter> {
  protected:
    HubEndToEnd()
        : mailslots("QX_MAILSLOT_DIR", scratch / "mailslots"),
          registry("QX_REGISTRY_FILE", scratch / "registry.txt"),
          config("XDG_CONFIG_HOME", scratch / "config"),
          port(FreePort()),
          consolePort("QX_CONSOLE_PORT", std::to_string(port)),
          serialPorts("QX_SERIAL_PORTS", std::nullopt),
          ftdiDevices("QX_FTDI_DEVICES", std::nullopt),
          commandLine("QX_COMMAND_LINE", std::nullopt) {}

    // Starts the simulated vehicle and puts its adapter setting into the
    // environment the hub inherits.
    void StartVehicle() {
        vehicle = std::make_unique<Process>(
            Program("qxsim"), std::vector<std::string>{"--adapter", GetParam().qxsimKind});
        ASSERT_TRUE(vehicle->started());
        const std::string line = vehicle->ReadLine();
        const std::string prefix = std::string(GetParam().variable) + "='";
        ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
        ASSERT_EQ(line.back(), '\'');
        ::setenv(GetParam().variable,
                 line.substr(prefix.size(), line.size() - prefix.size() - 1).c_str(), 1);
    }
    std::unique_ptr<Process> StartHub(const std::string& out) {
        return std::make_unique<Process>(Program("Quexarion"), std::vector<std::string>{}, out);
    }

    ScratchDir scratch;
    ScopedEnv mailslots;
    ScopedEnv registry;
    ScopedEnv config;
    std::uint16_t port;
    ScopedEnv consolePort;
    ScopedEnv serialPorts;
    ScopedEnv ftdiDevices;
    ScopedEnv commandLine;
    std::unique_ptr<Process> vehicle;
};

// The devices of the last "devs" report in `text` that the hub has
// identified (a node of their address is known).
std::vector<std::string> IdentifiedDevices(const std::string& text) {
    std::vector<std::string> devices;
    const std::size_t report = text.rfind("Devices\n\r");
    if (report == std::string::npos) {
        return devices;
    }
    std::size_t at = report;
    while ((at = text.find("SA: ", at)) != std::string::npos) {
        const std::size_t end = text.find("\n\r", at);
        const std::string row = text.substr(at, end - at);
        if (row.find("ID:1") != std::string::npos) {
            devices.push_back(row.substr(4, 2));
        }
        at = end;
    }
    return devices;
}

TEST_P(HubEndToEnd, TheHubFindsTheSimulatedAdapterListsTheDevicesAndServesAModule) {
    ASSERT_NO_FATAL_FAILURE(StartVehicle());
    {
        qx::platform::SettingsStore store(scratch / "registry.txt");
        store.WriteDword("Quexarion", "AdapterType",
                         static_cast<std::uint32_t>(GetParam().adapterType));
        store.WriteDword("Quexarion", "ApoxAutoStart", 1);
        store.WriteDword("Quexarion", "DebugPortEnabled", 1);
        store.WriteDword("Quexarion", "AutoUpdate", 0);
        store.WriteString("Quexarion", "ModuleFolder", scratch / "modules");
    }
    const std::string hubOut = scratch / "hub.out";
    std::unique_ptr<Process> hub = StartHub(hubOut);
    ASSERT_TRUE(hub->started());

    ConsoleClient console;
    ASSERT_TRUE(WaitFor([&] { return console.Connect(port); }, 10s)) << "no console on " << port;

    // The device list fills from the simulated nodes.
    std::string report;
    const bool filled = WaitFor(
        [&] {
            report = console.Command("devs");
            std::vector<std::string> devices = IdentifiedDevices(report);
            std::sort(devices.begin(), devices.end());
            return devices == std::vector<std::string>{"41", "42", "48", "F9"};
        },
        30s);
    EXPECT_TRUE(filled) << report;

    // A second instance ends at once.
    Process second(Program("Quexarion"), {}, scratch / "second.out");
    EXPECT_EQ(second.Wait(5s), 1);

    // A module registers, asks for the frames of 0x41 and sends a request
    // for its address claim (which the hub itself never asks for); the
    // node's answer comes back through the hub.
    Module module("E2EMODULE");
    ASSERT_TRUE(module.Register());
    ASSERT_TRUE(module.AddAddressFilter(0x41));
    const Bytes claimRequest = {0x00, 0xEE, 0x00};
    module.Send(mailslot::EncodeSendFrame(0xEA41, 6, claimRequest));
    EXPECT_TRUE(module.WaitForRecord([](const Bytes& record) {
        std::optional<CookedFrameRecord> cooked = mailslot::DecodeCooked(record);
        return record[0] == mailslot::kCookedRecord && cooked && cooked->source == 0x41 &&
               (cooked->dgn & 0x1FF00) == 0xEE00 && cooked->length == 8;
    })) << "no address claim from 0x41";
    const std::string slots = console.Command("slots");
    EXPECT_NE(qx::platform::ToLowerAscii(slots).find("e2emodule"), std::string::npos) << slots;

    module.Send(mailslot::EncodeTokenRequest(mailslot::kUnregisterClient, module.token()));
    EXPECT_TRUE(module.WaitForRecord(
        [](const Bytes& record) { return record == Bytes{mailslot::kClientUnregistered}; }));

    EXPECT_EQ(hub->Stop(SIGTERM), 0);
    std::ifstream in(hubOut);
    const std::string printed((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    EXPECT_NE(printed.find(std::string("Quexarion: connected through the ") + GetParam().shown),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("TANKSENSE 4"), std::string::npos) << printed;
    EXPECT_EQ(vehicle->Stop(SIGTERM), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Adapters, HubEndToEnd,
    ::testing::Values(Adapter{"ZtSeries", "zt", "QX_SERIAL_PORTS", 2, "ZT-series adapter"},
                      Adapter{"UsbCan", "usb-can", "QX_FTDI_DEVICES", 1, "USB-CAN adapter"}),
    [](const ::testing::TestParamInfo<Adapter>& info) { return std::string(info.param.name); });

}  // namespace
