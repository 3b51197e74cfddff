/*
 * Lists candidate serial devices and wraps one open device in SerialPort. Candidates come from
 * $QX_SERIAL_PORTS or from numbered /dev entries, ACM before USB. Each port operation goes through
 * the shared descriptor fd_, passing the value it returns on failure (false or -1); after Close,
 * later calls fail.
 */
#include "platform/serial.h"

#include <dirent.h>
#include <poll.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/fd_io.h"

namespace qx::platform {

namespace {

// The adapter's lines are short; a device that takes nothing for this long
// is gone or wedged, and the caller must not hang on it.
constexpr std::chrono::milliseconds kWriteStall{1000};

// /dev/<prefix><number> entries, in number order (ttyUSB2 before ttyUSB10).
std::vector<std::string> NumberedDevices(std::string_view prefix) {
    std::vector<std::string> found;
    if (DIR* dir = ::opendir("/dev")) {
        while (dirent* entry = ::readdir(dir)) {
            std::string_view name(entry->d_name);
            // The name must be longer than the prefix and all digits after it, so "ttyUSB" alone
            // or "ttyUSB0a" is left out.
            if (name.size() > prefix.size() && name.substr(0, prefix.size()) == prefix &&
                std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                            [](char c) { return c >= '0' && c <= '9'; })) {
                found.push_back("/dev/" + std::string(name));
            }
        }
        ::closedir(dir);
    }
    // Sorted after reading, since readdir returns entries in no set order.
    std::sort(found.begin(), found.end(), detail::NameOrderLess);
    return found;
}

}  // namespace

std::vector<std::string> SerialCandidates() {
    // A set variable wins even when empty, and the /dev scan is then skipped.
    if (const char* list = std::getenv("QX_SERIAL_PORTS")) {
        return detail::SplitList(list, ';');
    }
    // ACM devices come first: with ttyACM0 and ttyUSB0 present, COM1 is ttyACM0 and COM2 is
    // ttyUSB0.
    std::vector<std::string> out = NumberedDevices("ttyACM");
    std::vector<std::string> usb = NumberedDevices("ttyUSB");
    out.insert(out.end(), usb.begin(), usb.end());
    return out;
}

std::unique_ptr<SerialPort> SerialPort::Open(const std::string& devicePath, std::string* error) {
    int fd = detail::OpenExclusive(devicePath, error);
    if (fd < 0) {
        return nullptr;
    }
    return std::unique_ptr<SerialPort>(new SerialPort(fd, devicePath));
}

SerialPort::~SerialPort() {
    Close();
}

bool SerialPort::GetSettings(SerialSettings* out) {
    return fd_.With([&](int fd) { return detail::ReadLineSettings(fd, out); }, false);
}

bool SerialPort::Configure(const SerialSettings& settings) {
    return fd_.With([&](int fd) { return detail::ConfigureRaw(fd, settings); }, false);
}

ssize_t SerialPort::Read(void* buffer, std::size_t capacity) {
    return fd_.With(
        [&](int fd) -> ssize_t {
            for (;;) {
                ssize_t n = ::read(fd, buffer, capacity);
                if (n > 0) {
                    return n;
                }
                // A signal that interrupts the read makes it retry rather than fail.
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                // Only EAGAIN or EWOULDBLOCK mean the non-blocking read found nothing; any other
                // errno is a failure.
                if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                    return -1;
                }
                // Nothing arrived. A device that went away (an unplugged
                // adapter, a pseudo-terminal whose other side closed) also
                // reads as empty.
                return detail::HungUp(fd) ? -1 : 0;
            }
        },
        ssize_t{-1});
}

bool SerialPort::WaitReadable(int timeoutMs) {
    return fd_.With(
        [&](int fd) {
            short revents = 0;
            // Only POLLIN is asked for, but a hang-up is still reported, so the wait ends early
            // for a device that has gone.
            return detail::PollOne(fd, POLLIN, timeoutMs, &revents) > 0;
        },
        false);
}

bool SerialPort::Write(const void* data, std::size_t size) {
    return fd_.WriteWhole(data, size, kWriteStall, detail::WriteLimit::Stall, false);
}

void SerialPort::Close() {
    // The destructor also comes here, so this may run twice for one port.
    detail::CloseExclusive(fd_.Release());
}

}  // namespace qx::platform
