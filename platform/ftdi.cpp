/*
 * Implements FtdiDriver over the kernel's tty devices instead of a vendor library. Devices come
 * from $QX_FTDI_DEVICES and from sysfs, and each opened one is an FtDevice kept in open_ under its
 * own address, which doubles as the handle. Every call copies the device's shared_ptr out of open_
 * under mutex_ and holds it to the end, so Close only removes the entry, signals the eventfd that
 * wakes blocked reads and stops event notification; the descriptors close when the last holder
 * lets go. Failures set a sticky `gone` flag, after which empty reads and status queries report
 * FT_IO_ERROR.
 */
#include "platform/ftdi.h"

#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>

#include "platform/fd_io.h"
#include "platform/serial.h"

namespace qx::platform {

namespace {

// A USB-CAN adapter's speed does not matter over USB, but the line must be
// raw and fast enough not to be the bottleneck if it ever does.
constexpr SerialSettings kAdapterLine{115200, 8, false, 1};
// Used by Write when the handle's write time-out is 0, so a zero setting still bounds a write.
constexpr std::chrono::milliseconds kDefaultWriteTimeout{1000};
// Only the first line counts; getline drops the newline, and trailing CR, spaces and tabs go too.
// A missing file reads as "".
std::string ReadSysfsText(const std::string& path) {
    std::ifstream in(path);
    std::string text;
    std::getline(in, text);
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t')) {
        text.pop_back();
    }
    return text;
}

// "description|serial|path" entries of $QX_FTDI_DEVICES.
std::vector<FtdiDeviceInfo> ListedDevices() {
    // An entry needs exactly two '|' and a non-empty path: "A|B|/dev/x" gives description A,
    // serial B, path /dev/x, while "A|B", "A|B|" and "A|B|C|D" are skipped.
    std::vector<FtdiDeviceInfo> out;
    const char* list = std::getenv("QX_FTDI_DEVICES");
    if (!list) {
        return out;
    }
    for (const std::string& entry : detail::SplitList(list, ';')) {
        std::size_t first = entry.find('|');
        // When there is no first '|', second stays npos and the entry is rejected below.
        std::size_t second = first == std::string::npos ? first : entry.find('|', first + 1);
        if (second == std::string::npos || entry.find('|', second + 1) != std::string::npos ||
            second + 1 == entry.size()) {
            continue;
        }
        out.push_back({entry.substr(0, first), entry.substr(first + 1, second - first - 1),
                       entry.substr(second + 1)});
    }
    return out;
}

// The counter is never read back, so the eventfd stays readable and wakes every read that polls it
// afterwards, not only the one waiting now.
void SignalFd(int fd) {
    if (fd >= 0) {
        ::eventfd_write(fd, 1);
    }
}

}  // namespace

// readdir order is arbitrary, so the result is sorted by tty name. Each path is devDir plus the
// tty name and is not checked to exist.
std::vector<FtdiDeviceInfo> ListSysfsFtdiDevices(const std::string& sysClassTty,
                                                 const std::string& devDir) {
    std::vector<std::pair<std::string, FtdiDeviceInfo>> found;
    DIR* dir = ::opendir(sysClassTty.c_str());
    if (!dir) {
        return {};
    }
    while (dirent* entry = ::readdir(dir)) {
        std::string name(entry->d_name);
        if (name == "." || name == "..") {
            continue;
        }
        char resolved[PATH_MAX];
        if (!::realpath((sysClassTty + "/" + name + "/device").c_str(), resolved)) {
            continue;  // a virtual tty: no device behind it
        }
        // The tty's device is a USB interface (or a port below one); the
        // USB device that carries the vendor and strings is an ancestor.
        std::string at(resolved);
        // Up to six levels are climbed; the first ancestor with a readable idVendor ends the climb
        // whether or not it reads 0403. The size test stops at the root, where rfind would leave
        // "" anyway.
        for (int depth = 0; depth < 6 && at.size() > 1; ++depth) {
            std::string vendorFile = at + "/idVendor";
            if (::access(vendorFile.c_str(), R_OK) == 0) {
                if (ReadSysfsText(vendorFile) == "0403") {
                    found.push_back({name,
                                     {ReadSysfsText(at + "/product"), ReadSysfsText(at + "/serial"),
                                      devDir + "/" + name}});
                }
                break;
            }
            at.erase(at.rfind('/'));
        }
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return detail::NameOrderLess(a.first, b.first); });
    std::vector<FtdiDeviceInfo> out;
    for (auto& device : found) {
        out.push_back(std::move(device.second));
    }
    return out;
}

// Listed entries come first and win: a sysfs device whose path is already listed is dropped, while
// duplicates inside the list itself are kept.
std::vector<FtdiDeviceInfo> ListFtdiDevices() {
    std::vector<FtdiDeviceInfo> out = ListedDevices();
    for (FtdiDeviceInfo& device : ListSysfsFtdiDevices()) {
        bool listed = std::any_of(out.begin(), out.end(), [&](const FtdiDeviceInfo& known) {
            return known.path == device.path;
        });
        if (!listed) {
            out.push_back(std::move(device));
        }
    }
    return out;
}

// One open device. The descriptors stay valid until the last call that uses
// the device has returned (calls hold a shared_ptr), so a Close on one
// thread never pulls a descriptor from under a Read on another.
struct FtDevice {
    int fd = -1;
    int closeFd = -1;  // eventfd, readable once Close has begun: wakes reads
    // A read time-out of 0 gives a deadline of now, so Read takes what is buffered and polls once
    // without waiting.
    std::atomic<std::uint32_t> readTimeoutMs{0};
    std::atomic<std::uint32_t> writeTimeoutMs{0};
    // Set by any failure and never cleared; Read and GetStatus consult it so a lost device keeps
    // failing even when a later call happens not to see the hang-up.
    std::atomic<bool> gone{false};
    std::mutex writeMutex;

    // The event the device's bytes set (see SetEventNotification), changed
    // under controlMutex.
    std::mutex controlMutex;
    // Set by Close under controlMutex, so a SetEventNotification that found the device just before
    // Close cannot install a watch after Close has stopped the old one.
    bool closed = false;
    AutoResetEvent* notified = nullptr;

    FtDevice() = default;
    FtDevice(const FtDevice&) = delete;
    FtDevice& operator=(const FtDevice&) = delete;
    // Runs when the last shared_ptr goes, which can be on a thread finishing a Read after Close
    // returned.
    ~FtDevice() {
        if (closeFd >= 0) {
            ::close(closeFd);
        }
        detail::CloseExclusive(fd);
    }

    // Called with controlMutex held. Once it returns no wait on the event
    // looks at the descriptor.
    void StopNotifier() {
        if (notified) {
            notified->Watch(-1);
            notified = nullptr;
        }
    }
};

namespace {

class SystemDriver final : public FtdiDriver {
  public:
    // Every list call rescans, so the count, the descriptions and the indices of SerialByIndex
    // agree only while no device comes or goes between calls.
    FtStatus ListNumber(std::uint32_t* count) override {
        if (!count) {
            return FT_INVALID_PARAMETER;
        }
        *count = static_cast<std::uint32_t>(ListFtdiDevices().size());
        return FT_OK;
    }

    FtStatus ListDescriptions(std::vector<std::string>* descriptions) override {
        if (!descriptions) {
            return FT_INVALID_PARAMETER;
        }
        descriptions->clear();
        for (const FtdiDeviceInfo& device : ListFtdiDevices()) {
            descriptions->push_back(device.description);
        }
        return FT_OK;
    }

    FtStatus SerialByIndex(std::uint32_t index, std::string* serial) override {
        if (!serial) {
            return FT_INVALID_PARAMETER;
        }
        std::vector<FtdiDeviceInfo> devices = ListFtdiDevices();
        if (index >= devices.size()) {
            return FT_DEVICE_NOT_FOUND;
        }
        *serial = devices[index].serial;
        return FT_OK;
    }

    // The first device with a matching serial is opened. On any failure the shared_ptr is dropped
    // and the destructor closes what was opened; the flock taken by OpenExclusive makes a second
    // open of the same device fail with FT_DEVICE_NOT_OPENED.
    FtStatus OpenBySerial(const std::string& serial, FtHandle* handle) override {
        if (!handle) {
            return FT_INVALID_PARAMETER;
        }
        *handle = nullptr;
        std::vector<FtdiDeviceInfo> devices = ListFtdiDevices();
        auto it = std::find_if(devices.begin(), devices.end(), [&](const FtdiDeviceInfo& device) {
            return device.serial == serial;
        });
        if (it == devices.end()) {
            return FT_DEVICE_NOT_FOUND;
        }
        auto device = std::make_shared<FtDevice>();
        device->fd = detail::OpenExclusive(it->path, nullptr);
        if (device->fd < 0 || !detail::ConfigureRaw(device->fd, kAdapterLine)) {
            return FT_DEVICE_NOT_OPENED;
        }
        device->closeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (device->closeFd < 0) {
            return FT_OTHER_ERROR;
        }
        // Only a fully opened device enters open_, so Find never returns a half-made one.
        std::lock_guard lock(mutex_);
        *handle = device.get();
        open_.emplace(device.get(), std::move(device));
        return FT_OK;
    }

    FtStatus ResetDevice(FtHandle handle) override {
        return Purge(handle, FT_PURGE_RX | FT_PURGE_TX);
    }

    // Bits other than RX and TX are ignored, and a mask with neither flushes nothing and succeeds.
    FtStatus Purge(FtHandle handle, std::uint32_t mask) override {
        auto device = Find(handle);
        if (!device) {
            return FT_INVALID_HANDLE;
        }
        int queue = -1;
        switch (mask & (FT_PURGE_RX | FT_PURGE_TX)) {
            case FT_PURGE_RX:
                queue = TCIFLUSH;
                break;
            case FT_PURGE_TX:
                queue = TCOFLUSH;
                break;
            case FT_PURGE_RX | FT_PURGE_TX:
                queue = TCIOFLUSH;
                break;
            default:
                return FT_OK;
        }
        return ::tcflush(device->fd, queue) == 0 ? FT_OK : FT_IO_ERROR;
    }

    // The atomics let this run beside a Read, but a Read under way keeps the deadline it computed
    // at its start.
    FtStatus SetTimeouts(FtHandle handle, std::uint32_t readMs, std::uint32_t writeMs) override {
        auto device = Find(handle);
        if (!device) {
            return FT_INVALID_HANDLE;
        }
        device->readTimeoutMs = readMs;
        device->writeTimeoutMs = writeMs;
        return FT_OK;
    }

    // Transfer sizes belong to the USB driver; the kernel's tty layer
    // buffers on its own.
    FtStatus SetUSBParameters(FtHandle handle, std::uint32_t, std::uint32_t) override {
        return Find(handle) ? FT_OK : FT_INVALID_HANDLE;
    }

    // Any earlier watch is always stopped first, so a null event or a mask without FT_EVENT_RXCHAR
    // simply turns notification off, and a failed Watch leaves none installed.
    FtStatus SetEventNotification(FtHandle handle, std::uint32_t mask,
                                  AutoResetEvent* event) override {
        auto device = Find(handle);
        if (!device) {
            return FT_INVALID_HANDLE;
        }
        std::lock_guard control(device->controlMutex);
        if (device->closed) {
            return FT_INVALID_HANDLE;
        }
        device->StopNotifier();
        if (!event || (mask & FT_EVENT_RXCHAR) == 0) {
            return FT_OK;
        }
        // The waiter looks at the device itself: a chunk of bytes wakes the
        // reader once, with no thread between them.
        if (!event->Watch(device->fd)) {
            return FT_OTHER_ERROR;
        }
        device->notified = event;
        return FT_OK;
    }

    FtStatus GetStatus(FtHandle handle, std::uint32_t* rxBytes, std::uint32_t* txBytes,
                       std::uint32_t* eventStatus) override {
        auto device = Find(handle);
        if (!device) {
            return FT_INVALID_HANDLE;
        }
        int waiting = 0;
        if (::ioctl(device->fd, FIONREAD, &waiting) != 0) {
            device->gone = true;
            return FT_IO_ERROR;
        }
        // A hung-up tty reports 0 bytes waiting, so the hang-up is only checked when nothing is
        // waiting; buffered bytes are still reported and readable first.
        if (waiting == 0 && (device->gone || detail::HungUp(device->fd))) {
            device->gone = true;
            return FT_IO_ERROR;
        }
        int queued = 0;
        // A failing TIOCOUTQ only reports 0 queued bytes; it does not mark the device gone.
        if (txBytes && ::ioctl(device->fd, TIOCOUTQ, &queued) != 0) {
            queued = 0;
        }
        if (rxBytes) {
            *rxBytes = static_cast<std::uint32_t>(std::max(waiting, 0));
        }
        if (txBytes) {
            *txBytes = static_cast<std::uint32_t>(std::max(queued, 0));
        }
        if (eventStatus) {
            *eventStatus = waiting > 0 ? FT_EVENT_RXCHAR : 0;
        }
        return FT_OK;
    }

    // The deadline covers the whole call, not each wait. With a 0 ms time-out, 3 bytes buffered
    // and count 8, the read takes 3, gets EAGAIN, polls without waiting, gets 0 and returns 3 with
    // FT_OK.
    FtStatus Read(FtHandle handle, void* buffer, std::uint32_t count,
                  std::uint32_t* read) override {
        if (!read || (!buffer && count > 0)) {
            return FT_INVALID_PARAMETER;
        }
        *read = 0;
        auto device = Find(handle);
        if (!device) {
            return FT_INVALID_HANDLE;
        }
        auto* bytes = static_cast<unsigned char*>(buffer);
        auto deadline =
            detail::DeadlineAfter(std::chrono::milliseconds(device->readTimeoutMs.load()));
        std::uint32_t got = 0;
        bool lost = false;
        while (got < count) {
            ssize_t n = ::read(device->fd, bytes + got, count - got);
            if (n > 0) {
                got += static_cast<std::uint32_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                lost = true;
                break;
            }
            pollfd fds[2] = {{device->fd, POLLIN, 0}, {device->closeFd, POLLIN, 0}};
            int ready = ::poll(fds, 2, detail::MsUntil(deadline));
            if (ready < 0 && errno == EINTR) {
                continue;
            }
            // A poll failure other than EINTR ends the read like a time-out, without marking the
            // device gone.
            if (ready <= 0 || fds[1].revents != 0) {
                break;  // time-out, or the handle is being closed
            }
            // A hung-up tty reads 0 bytes rather than failing, so it reaches this poll and is
            // caught by POLLHUP here.
            if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
                lost = true;
                break;
            }
        }
        if (lost) {
            device->gone = true;
        }
        *read = got;
        // Bytes already read are returned with FT_OK even when the device was lost meanwhile; the
        // error shows on the next call that gets nothing.
        return got == 0 && device->gone ? FT_IO_ERROR : FT_OK;
    }

    FtStatus Write(FtHandle handle, const void* data, std::uint32_t count,
                   std::uint32_t* written) override {
        if (written) {
            *written = 0;
        }
        if (!data && count > 0) {
            return FT_INVALID_PARAMETER;
        }
        auto device = Find(handle);
        if (!device) {
            return FT_INVALID_HANDLE;
        }
        std::uint32_t timeoutMs = device->writeTimeoutMs;
        std::chrono::milliseconds timeout =
            timeoutMs ? std::chrono::milliseconds(timeoutMs) : kDefaultWriteTimeout;
        // Serialises writers so each Write's bytes reach the device together.
        std::lock_guard lock(device->writeMutex);
        detail::WriteOutcome outcome =
            detail::WriteAll(device->fd, data, count, timeout, detail::WriteLimit::Total, false);
        if (written) {
            *written = static_cast<std::uint32_t>(outcome.written);
        }
        // A time-out gives FT_IO_ERROR but leaves the device usable; only a failed write marks it
        // gone.
        if (outcome.kind == detail::WriteOutcome::Failed) {
            device->gone = true;
        }
        return outcome.kind == detail::WriteOutcome::Done ? FT_OK : FT_IO_ERROR;
    }

    // Removing the entry first makes every later Find fail, and the signal then wakes reads
    // already polling. A second Close of the same handle gets FT_INVALID_HANDLE.
    FtStatus Close(FtHandle handle) override {
        std::shared_ptr<FtDevice> device;
        {
            std::lock_guard lock(mutex_);
            auto it = open_.find(handle);
            if (it == open_.end()) {
                return FT_INVALID_HANDLE;
            }
            device = std::move(it->second);
            open_.erase(it);
        }
        SignalFd(device->closeFd);
        std::lock_guard control(device->controlMutex);
        device->closed = true;
        device->StopNotifier();
        return FT_OK;
    }

  private:
    // Returns a copy of the shared_ptr, taken under mutex_, so the device outlives a Close that
    // follows.
    std::shared_ptr<FtDevice> Find(FtHandle handle) {
        std::lock_guard lock(mutex_);
        auto it = open_.find(handle);
        return it == open_.end() ? nullptr : it->second;
    }

    std::mutex mutex_;
    std::map<FtDevice*, std::shared_ptr<FtDevice>> open_;
};

}  // namespace

FtdiDriver& SystemFtdiDriver() {
    // Never destroyed: a handle left open at exit must not meet a destroyed
    // driver in a call still under way on another thread.
    static SystemDriver* driver = new SystemDriver;
    return *driver;
}

}  // namespace qx::platform
