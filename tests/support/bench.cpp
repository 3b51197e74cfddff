#include "tests/support/bench.h"

#include <unistd.h>
#include <ctime>
#include <filesystem>
#include <random>

#include "hub/adapters/adapter_settings.h"
#include "platform/tcp.h"
#include "sim/usb_can.h"
#include "sim/zt.h"
#include "tests/kit/wait.h"

using namespace qx::hub;

namespace qx::rig {

using kit::ScopedEnv;

std::uint16_t FreePort() {
    // Below the kernel's ephemeral range (32768 up): a port the kernel hands
    // out for bind(0) is also handed to outgoing connections, so between this
    // probe and the hub's own bind another test's client could take it, and
    // the test would then talk to another test's hub.
    std::random_device seed;
    std::mt19937 random(seed() ^ static_cast<unsigned>(::getpid()));
    std::uniform_int_distribution<int> range(20000, 32000);
    for (int attempt = 0; attempt < 200; ++attempt) {
        const auto port = static_cast<std::uint16_t>(range(random));
        if (platform::TcpListener::ListenLoopback(port)) {
            return port;
        }
    }
    auto listener = platform::TcpListener::ListenLoopback(0);
    return listener ? listener->port() : 0;
}

Bench::Bench(BenchOptions options) : options_(options) {
    if (scratch_.path().empty()) {
        why_ = "no scratch folder";
        return;
    }
    std::filesystem::create_directories(moduleFolder());
    consolePort_ = FreePort();
    auto set = [&](const char* name, std::optional<std::string> value) {
        env_.push_back(std::make_unique<ScopedEnv>(name, std::move(value)));
    };
    set("QX_MAILSLOT_DIR", Path("mailslots"));
    set("QX_REGISTRY_FILE", registryFile());
    set("XDG_CONFIG_HOME", Path("config"));
    set("QX_CONSOLE_PORT", std::to_string(consolePort_));
    set("TZ", "UTC");
    set("QT_QPA_PLATFORM", "offscreen");
    set("QX_COMMAND_LINE", std::nullopt);
    set("QX_UI_SCRIPT", std::nullopt);
    // The programs' window-script bounds stretch as the rig's own waits do.
    set("QX_UI_SCRIPT_SLACK",
        std::to_string(qx::kit::Patient(std::chrono::seconds(1)).count() / 1000));

    std::string error;
    if (options_.adapter == AdapterKind::Zt) {
        auto zt = std::make_unique<sim::ZtAdapter>();
        if (zt->Plug(&error)) {
            set("QX_SERIAL_PORTS", zt->devicePath());
            set("QX_FTDI_DEVICES", std::nullopt);
        }
        adapter_ = std::move(zt);
    } else {
        auto usb = std::make_unique<sim::UsbCanAdapter>();
        if (usb->Plug(&error)) {
            set("QX_FTDI_DEVICES", usb->FtdiEntry());
            set("QX_SERIAL_PORTS", std::nullopt);
        }
        adapter_ = std::move(usb);
    }
    ::tzset();
    if (!adapter_->plugged()) {
        why_ = "cannot plug the simulated adapter: " + error;
        return;
    }
    segment_.SetMonitor([this](const sim::CanFrame& frame, std::uint64_t nowMs) {
        recorder_.OnFrame(frame, nowMs);
    });
    if (options_.vehicle) {
        vehicle_ = std::make_unique<sim::Vehicle>(segment_);
    }
    segment_.Attach(*adapter_);
    segment_.Start();
    ok_ = true;
}

Bench::~Bench() {
    // Threads first: the runner, then the adapter's port; then the rest.
    segment_.Stop();
    if (adapter_) {
        segment_.Detach(*adapter_);
        adapter_->Unplug();
    }
    for (auto& model : models_) {
        segment_.Detach(*model);
    }
    vehicle_.reset();
    segment_.SetMonitor(nullptr);
    // The environment goes back in the reverse order it was set.
    while (!env_.empty()) {
        env_.pop_back();
    }
    ::tzset();
}

void Bench::AddModel(std::unique_ptr<sim::DeviceModel> model) {
    segment_.Attach(*model);
    models_.push_back(std::move(model));
}

std::uint32_t Bench::adapterType() const {
    return options_.adapter == AdapterKind::Zt ? AdapterSettings::kZtSeriesAdapter
                                               : AdapterSettings::kUsbCanAdapter;
}

}  // namespace qx::rig
