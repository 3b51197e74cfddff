#include "tests/support/bench.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <utility>

#include "hub/adapters/adapter_settings.h"
#include "platform/tcp.h"
#include "sim/usb_can.h"
#include "sim/zt.h"
#include "tests/kit/wait.h"

using namespace qx::hub;

namespace qx::rig {

using kit::ScopedEnv;

PortLease::PortLease(PortLease&& other) noexcept
    : port_(std::exchange(other.port_, 0)), lockFd_(std::exchange(other.lockFd_, -1)) {}

PortLease& PortLease::operator=(PortLease&& other) noexcept {
    if (this != &other) {
        if (lockFd_ >= 0) {
            ::close(lockFd_);
        }
        port_ = std::exchange(other.port_, 0);
        lockFd_ = std::exchange(other.lockFd_, -1);
    }
    return *this;
}

PortLease::~PortLease() {
    if (lockFd_ >= 0) {
        ::close(lockFd_);  // releases the lock
    }
}

// A lock file per port, shared by every test process of this user: the
// probe in FreePort only sees a port that a hub already listens on, not one
// that another bench has picked and whose hub has yet to start.
PortLease PortLease::Take(std::uint16_t port) {
    const char* tmp = std::getenv("TMPDIR");
    const std::filesystem::path folder = std::filesystem::path(tmp && *tmp ? tmp : "/tmp") /
                                         ("qx-test-ports-" + std::to_string(::getuid()));
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const std::string file = (folder / std::to_string(port)).string();
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return {};
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return {};
    }
    return PortLease(port, fd);
}

PortLease FreePort() {
    // Below the kernel's ephemeral range (32768 up): a port the kernel hands
    // out for bind(0) is also handed to outgoing connections, so between this
    // probe and the hub's own bind another test's client could take it.
    std::random_device seed;
    std::mt19937 random(seed() ^ static_cast<unsigned>(::getpid()));
    std::uniform_int_distribution<int> range(20000, 32000);
    for (int attempt = 0; attempt < 200; ++attempt) {
        const auto port = static_cast<std::uint16_t>(range(random));
        PortLease lease = PortLease::Take(port);
        if (lease.port() != 0 && platform::TcpListener::ListenLoopback(port)) {
            return lease;
        }
    }
    return {};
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
    set("QX_CONSOLE_PORT", std::to_string(consolePort_.port()));
    set("TZ", "UTC");
    // Off screen; on the test's own screen when it has one.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    set("QT_QPA_PLATFORM",
        platform != nullptr && std::string_view(platform).starts_with("offscreen")
            ? std::string(platform)
            : std::string("offscreen"));
    set("QX_COMMAND_LINE", std::nullopt);
    set("QX_UI_SCRIPT", std::nullopt);
    // The programs' window-script bounds stretch as the rig's own waits do.
    set("QX_UI_SCRIPT_SLACK",
        std::to_string(qx::kit::Patient(std::chrono::seconds(1)).count() / 1000));

    std::string error;
    if (options_.adapter == AdapterKind::Zt) {
        auto zt = std::make_unique<sim::ZtAdapter>();
        zt->SetFaults(options_.ztFaults);
        adapter_ = std::move(zt);
        if (adapter_->Plug(&error)) {
            set("QX_SERIAL_PORTS", DevicePathForHub());
            set("QX_FTDI_DEVICES", std::nullopt);
        }
    } else {
        auto usb = std::make_unique<sim::UsbCanAdapter>();
        sim::UsbCanAdapter& plugged = *usb;
        adapter_ = std::move(usb);
        if (plugged.Plug(&error)) {
            // The entry ends with the device path.
            std::string entry = plugged.FtdiEntry();
            entry.replace(entry.rfind('|') + 1, std::string::npos, DevicePathForHub());
            set("QX_FTDI_DEVICES", entry);
            set("QX_SERIAL_PORTS", std::nullopt);
        }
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

std::string Bench::DevicePathForHub() {
    const std::string device = adapter_->devicePath();
    if (!options_.replugPath) {
        return device;
    }
    const std::string link = Path("adapter-tty");
    std::error_code ignored;
    std::filesystem::remove(link, ignored);
    std::filesystem::create_symlink(device, link, ignored);
    return link;
}

void Bench::UnplugAdapter() {
    segment_.Detach(*adapter_);
    adapter_->Unplug();
}

bool Bench::ReplugAdapter() {
    if (!adapter_->Plug(nullptr)) {
        return false;
    }
    DevicePathForHub();
    segment_.Attach(*adapter_);
    return true;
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
