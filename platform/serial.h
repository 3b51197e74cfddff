// Serial ports. "COM1" to "COM100" stand for an ordered list of candidate
// devices: $QX_SERIAL_PORTS (paths separated by ';', the first is COM1),
// else /dev/ttyACM* then /dev/ttyUSB* in name order. Nothing else is probed.
#pragma once

#include <sys/types.h>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fd_io.h"

namespace qx::platform {

// Empty entries are skipped; a $QX_SERIAL_PORTS that is set but empty
// means no ports at all.
std::vector<std::string> SerialCandidates();

struct SerialSettings {
    int baud = 9600;
    int dataBits = 8;
    bool parity = false;
    int stopBits = 1;
};

class SerialPort {
  public:
    // Opens the device for reading and writing, exclusively (TIOCEXCL and a
    // lock): a port in use by anyone else fails. nullptr on failure.
    static std::unique_ptr<SerialPort> Open(const std::string& devicePath,
                                            std::string* error = nullptr);
    ~SerialPort();  // Close()

    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Reads the port's current line settings (fails for a device that is
    // not a terminal). A speed outside the usual table reads as baud 0.
    bool GetSettings(SerialSettings* out);
    // Sets raw mode with these line settings (parity means even parity);
    // reads return at once with whatever has arrived. False for a speed the
    // system does not know, or a device that is not a terminal.
    bool Configure(const SerialSettings& settings);

    // Returns at once: bytes read, 0 when none waits, -1 on failure (a
    // device that has gone keeps failing).
    ssize_t Read(void* buffer, std::size_t capacity);
    // Waits up to `timeoutMs` for bytes to read (or a hang-up); true when
    // something is there. Close waits for a wait in progress.
    bool WaitReadable(int timeoutMs);
    // Writes every byte (waits for the device as needed); false on failure,
    // or when the device takes nothing for about a second. One call's bytes
    // are never mixed with another thread's.
    bool Write(const void* data, std::size_t size);
    bool Write(std::string_view text) { return Write(text.data(), text.size()); }

    // Safe while other threads read or write: it waits for a write in
    // progress, and later calls fail.
    void Close();
    bool isOpen() const { return fd_.valid(); }
    const std::string& path() const { return path_; }

  private:
    SerialPort(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    detail::SharedFd fd_;
    std::string path_;
};

}  // namespace qx::platform
