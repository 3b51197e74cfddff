// The adapter's end of a pseudo-terminal. The hub opens the slave device
// as it would the adapter's serial or FTDI tty; closing the master is the
// simulated adapter being unplugged.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "sim/segment.h"

namespace qx::sim {

class PtyPort {
  public:
    using Receiver = std::function<void(const std::uint8_t* data, std::size_t size)>;

    // Bytes for the host beyond this wait no longer: a real adapter drops
    // them when the host stops reading.
    static constexpr std::size_t kMaxPending = 1 << 20;

    PtyPort() = default;
    PtyPort(const PtyPort&) = delete;
    PtyPort& operator=(const PtyPort&) = delete;
    ~PtyPort();  // Close()

    // Opens a new pseudo-terminal with its slave in raw mode and starts the
    // thread that hands the host's bytes to `receiver`.
    bool Open(Receiver receiver, std::string* error);
    // Joins the thread, then closes the master: the host's reads fail or
    // report the end and its polls report a hang-up.
    void Close();
    bool isOpen() const;
    std::string slavePath() const;

    // Queues bytes for the host. While nobody has the slave open they are
    // dropped, so a host that opens the device later finds no stale bytes.
    void Write(std::string_view bytes);
    // Bytes queued for the host and not yet taken by the pseudo-terminal.
    std::size_t pendingBytes() const;

  private:
    void Run();
    void Wake();

    mutable std::mutex mutex_;  // open_, out_, hungUp_, slavePath_, the wake descriptor's use
    bool open_ = false;
    bool hungUp_ = true;
    std::string out_;
    std::string slavePath_;
    int master_ = -1;
    int wake_ = -1;
    Receiver receiver_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// An adapter side: an endpoint on the segment behind a pseudo-terminal.
class PtyAdapter : public Endpoint {
  public:
    ~PtyAdapter() override;

    // Opens a new pseudo-terminal (a new device path each time).
    bool Plug(std::string* error = nullptr);
    // Closes it: the host sees the adapter go away.
    void Unplug();
    bool plugged() const { return port_.isOpen(); }
    // The slave device, e.g. /dev/pts/7 (empty while unplugged).
    std::string devicePath() const { return port_.slavePath(); }

  protected:
    // Bytes from the host, on the port's thread.
    virtual void OnHostBytes(const std::uint8_t* data, std::size_t size) = 0;
    void WriteToHost(std::string_view bytes) { port_.Write(bytes); }
    std::size_t pendingToHost() const { return port_.pendingBytes(); }
    // First thing in a derived destructor: after it neither the port's
    // thread nor the segment calls into the adapter.
    void Shutdown();

  private:
    PtyPort port_;
};

}  // namespace qx::sim
