// The bench: a scratch folder, an environment of the test's own, and a
// running simulated segment behind a simulated adapter, with the ready-made
// vehicle if asked and the test's device models. Every frame is recorded.
//
// The environment it sets while it lives (and restores at its end):
// QX_MAILSLOT_DIR, QX_REGISTRY_FILE and XDG_CONFIG_HOME in the scratch
// folder, a free QX_CONSOLE_PORT, the adapter's variable (QX_SERIAL_PORTS
// or QX_FTDI_DEVICES; the other unset), TZ=UTC, QT_QPA_PLATFORM=offscreen, QX_COMMAND_LINE and
// QX_UI_SCRIPT unset. Programs started after it inherit it. Make the bench
// before any thread of the test reads the environment.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/device_model.h"
#include "sim/pty.h"
#include "sim/segment.h"
#include "sim/vehicle.h"
#include "tests/kit/env.h"
#include "tests/kit/scratch.h"
#include "tests/support/recorder.h"

namespace qx::rig {

enum class AdapterKind { Zt, UsbCan };

struct BenchOptions {
    AdapterKind adapter = AdapterKind::Zt;
    bool vehicle = false;  // the ready-made vehicle's devices (0x41, 0x42, 0x48)
    // The hub is given a link in the scratch folder to the adapter's device,
    // so that ReplugAdapter can bring it back where the hub looks for it.
    bool replugPath = false;
    // The ZT-series adapter's fault modes from the start (sim::ZtDevice::Fault).
    unsigned ztFaults = 0;
};

// A TCP port on loopback that no other bench on this machine holds while
// this lease lives (port 0 when none). Tests run side by side, and two hubs
// given one console port would leave one test reading the other's hub.
class PortLease {
  public:
    PortLease() = default;
    PortLease(PortLease&& other) noexcept;
    PortLease& operator=(PortLease&& other) noexcept;
    PortLease(const PortLease&) = delete;
    PortLease& operator=(const PortLease&) = delete;
    ~PortLease();

    // The lease of `port` if no other holds it (an empty lease otherwise).
    static PortLease Take(std::uint16_t port);

    std::uint16_t port() const { return port_; }

  private:
    PortLease(std::uint16_t port, int lockFd) : port_(port), lockFd_(lockFd) {}

    std::uint16_t port_ = 0;
    int lockFd_ = -1;
};

PortLease FreePort();

class Bench {
  public:
    explicit Bench(BenchOptions options = {});
    ~Bench();
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

    // False (with why()) when the adapter could not be plugged.
    bool ok() const { return ok_; }
    const std::string& why() const { return why_; }

    // Attaches a device model to the running segment; the bench keeps it.
    template <typename Model>
    Model& Add(std::unique_ptr<Model> model) {
        Model& added = *model;
        AddModel(std::move(model));
        return added;
    }
    void AddModel(std::unique_ptr<sim::DeviceModel> model);

    const std::string& scratch() const { return scratch_.path(); }
    std::string Path(const std::string& name) const { return scratch_ / name; }
    std::string registryFile() const { return Path("registry.txt"); }
    std::string moduleFolder() const { return Path("modules"); }  // made empty
    std::uint16_t consolePort() const { return consolePort_.port(); }
    AdapterKind adapter() const { return options_.adapter; }
    // The hub's "AdapterType" for it.
    std::uint32_t adapterType() const;

    sim::Segment& segment() { return segment_; }
    sim::Vehicle* vehicle() { return vehicle_.get(); }
    FrameRecorder& recorder() { return recorder_; }

    // The adapter pulled out: the host sees its device go away.
    void UnplugAdapter();
    // Plugged in again (a new pseudo-terminal); with `replugPath` at the
    // device path the hub was given. False when it could not be.
    bool ReplugAdapter();

    // Puts a frame on the bus as if a node outside the simulation sent it.
    void Inject(const sim::CanFrame& frame) { segment_.Inject(frame); }

  private:
    BenchOptions options_;
    kit::ScratchDir scratch_;
    std::vector<std::unique_ptr<kit::ScopedEnv>> env_;
    PortLease consolePort_;
    bool ok_ = false;
    std::string why_;
    FrameRecorder recorder_;
    // Declared before what it carries: it goes last.
    sim::Segment segment_;
    std::unique_ptr<sim::PtyAdapter> adapter_;
    // What the hub is given for the adapter's device path.
    std::string DevicePathForHub();
    std::unique_ptr<sim::Vehicle> vehicle_;
    std::vector<std::unique_ptr<sim::DeviceModel>> models_;
};

}  // namespace qx::rig
