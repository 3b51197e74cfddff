// Serial ports. "COM1" to "COM100" stand for an ordered list of candidate
// devices: $QX_SERIAL_PORTS (paths separated by ';', the first is COM1),
// else /dev/ttyACM* then /dev/ttyUSB* in name order. Nothing else is probed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace qx::platform {

std::vector<std::string> SerialCandidates();
// The device behind "COMn" (n from 1), or nullopt when the list is shorter.
std::optional<std::string> ComPortPath(int n);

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
    static std::unique_ptr<SerialPort> Open(const std::string& devicePath, std::string* error = nullptr);
    ~SerialPort();  // Close()

    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Reads the port's current line settings (fails for a device that is
    // not a terminal).
    bool GetSettings(SerialSettings* out);
    // Sets raw mode with these line settings; reads return at once with
    // whatever has arrived.
    bool Configure(const SerialSettings& settings);

    // Returns at once: bytes read, 0 when none waits, -1 on failure (a
    // device that has gone keeps failing).
    ssize_t Read(void* buffer, std::size_t capacity);
    // Writes every byte (waits for the device as needed); false on failure.
    bool Write(const void* data, std::size_t size);
    bool Write(std::string_view text) { return Write(text.data(), text.size()); }

    void Close();
    bool isOpen() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }

private:
    SerialPort(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    int fd_;
    std::string path_;
};

}  // namespace qx::platform
