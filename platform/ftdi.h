// The FTDI D2XX calls the USB-CAN adapter needs, over the kernel's USB
// serial ttys of FTDI chips. Devices come from $QX_FTDI_DEVICES first
// (entries "description|serial|path" separated by ';'), then from sysfs
// (USB "product" is the description, USB "serial" the serial number).
//
// The calls keep the driver's shape (status 0 is success) so that the
// adapter code reads like the driver it was written for; FtdiDriver is an
// interface so that tests can stand in for the hardware.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/sync.h"

namespace qx::platform {

using FtStatus = std::uint32_t;
enum : FtStatus {
    FT_OK = 0,
    FT_INVALID_HANDLE = 1,
    FT_DEVICE_NOT_FOUND = 2,
    FT_DEVICE_NOT_OPENED = 3,
    FT_IO_ERROR = 4,
    FT_INVALID_PARAMETER = 6,
    FT_OTHER_ERROR = 18,
};

constexpr std::uint32_t FT_EVENT_RXCHAR = 1;
constexpr std::uint32_t FT_EVENT_MODEM_STATUS = 2;
constexpr std::uint32_t FT_PURGE_RX = 1;
constexpr std::uint32_t FT_PURGE_TX = 2;

struct FtdiDeviceInfo {
    std::string description;
    std::string serial;
    std::string path;
};

// The listed devices in driver order ($QX_FTDI_DEVICES first, then sysfs).
// Malformed entries of $QX_FTDI_DEVICES are skipped; a sysfs device whose
// path an entry already names is not listed twice.
std::vector<FtdiDeviceInfo> ListFtdiDevices();

// The ttys below `sysClassTty` whose USB device is an FTDI chip (vendor
// 0403), in tty name order, with paths in `devDir`. The parameters exist
// for tests.
std::vector<FtdiDeviceInfo> ListSysfsFtdiDevices(const std::string& sysClassTty = "/sys/class/tty",
                                                 const std::string& devDir = "/dev");

using FtHandle = struct FtDevice*;

class FtdiDriver {
  public:
    virtual ~FtdiDriver() = default;

    virtual FtStatus ListNumber(std::uint32_t* count) = 0;
    virtual FtStatus ListDescriptions(std::vector<std::string>* descriptions) = 0;
    virtual FtStatus SerialByIndex(std::uint32_t index, std::string* serial) = 0;
    virtual FtStatus OpenBySerial(const std::string& serial, FtHandle* handle) = 0;

    virtual FtStatus ResetDevice(FtHandle handle) = 0;
    virtual FtStatus Purge(FtHandle handle, std::uint32_t mask) = 0;
    // A read time-out of 0 returns at once with what has arrived (the
    // driver's "wait for ever" is not kept: a lost device must not hang its
    // reader). A write time-out of 0 stands for one second.
    virtual FtStatus SetTimeouts(FtHandle handle, std::uint32_t readMs, std::uint32_t writeMs) = 0;
    virtual FtStatus SetUSBParameters(FtHandle handle, std::uint32_t inSize,
                                      std::uint32_t outSize) = 0;

    // Until Close, the event counts as set whenever bytes wait to be read
    // (and once when the device goes away). A wait on it looks at the device
    // itself, so no thread wakes between the bytes and their reader. The
    // event must outlive that; a null event (or a mask without
    // FT_EVENT_RXCHAR) stops the notification.
    virtual FtStatus SetEventNotification(FtHandle handle, std::uint32_t mask,
                                          AutoResetEvent* event) = 0;
    // Bytes waiting to be read; a device that has gone answers FT_IO_ERROR.
    virtual FtStatus GetStatus(FtHandle handle, std::uint32_t* rxBytes, std::uint32_t* txBytes,
                               std::uint32_t* eventStatus) = 0;
    // Reads up to `count` bytes, waiting at most the read time-out for them.
    // A device that has gone answers FT_IO_ERROR once nothing is left.
    virtual FtStatus Read(FtHandle handle, void* buffer, std::uint32_t count,
                          std::uint32_t* read) = 0;
    // Writes all `count` bytes within the write time-out. A write that
    // could not finish is FT_IO_ERROR (with `written` telling how far it
    // got), so that a half-sent frame is never reported as sent.
    virtual FtStatus Write(FtHandle handle, const void* data, std::uint32_t count,
                           std::uint32_t* written) = 0;
    // Stops the notification, wakes a read waiting on another thread, and
    // releases the handle.
    virtual FtStatus Close(FtHandle handle) = 0;
};

// The driver over the system's devices (ttys opened exclusively, raw, 8N1).
// Any call may come from any thread; on one handle, a reader's GetStatus and
// Read may run while other threads Write.
FtdiDriver& SystemFtdiDriver();

}  // namespace qx::platform
