// What the library needs from the system's HID devices: listing them, opening
// one, and reading and writing its reports. HidapiBackend is the real one, over
// hidapi's hidraw backend; tests put their own in its place.
#pragma once

#include "piehid-hidapi/ReportDescriptor.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace HidapiPie {

// One open device, read by one thread: the reader thread of its handle.
class InputReader
{
public:
    virtual ~InputReader() = default;

    // Waits, for as long as it takes, for an input report and returns its
    // length (the bytes as the device node hands them out: with the report id
    // first only when the descriptor is numbered); returns 0 when wake() ended
    // the wait or a signal of the application's interrupted it, and -1 when
    // the device is gone. An idle device costs no wake-up.
    virtual int read(uint8_t* buffer, std::size_t capacity) = 0;
    // From any thread: ends the read that waits now at once (it returns 0),
    // or, when none waits, the next one before it waits. No signal is
    // involved.
    virtual void wake() = 0;
};

// One open device, for output reports.
class ReportChannel
{
public:
    virtual ~ReportChannel() = default;

    // Writes one output report, report id first. Returns the bytes written, or -1.
    virtual int write(const uint8_t* report, std::size_t length) = 0;
};

struct DeviceInfo
{
    std::string path; // "/dev/hidraw3"
    uint32_t productId = 0;
    uint16_t usagePage = 0;
};

enum class OpenError
{
    None,
    PermissionDenied,
    Other
};

class DeviceBackend
{
public:
    virtual ~DeviceBackend() = default;

    // Every hidraw interface of the vendor, one entry per device node.
    virtual std::vector<DeviceInfo> enumerate(uint16_t vendorId) = 0;
    // The node opened for reading (Linux: its own descriptor, polled beside
    // the wake's; Windows: its own handle, read overlapped), and opened
    // through hidapi for writing.
    virtual std::unique_ptr<InputReader> openReader(const std::string& path, OpenError* error) = 0;
    virtual std::unique_ptr<ReportChannel> open(const std::string& path, OpenError* error) = 0;
    // The node's report lengths and ids (from its report descriptor on Linux,
    // from the device's capabilities on Windows). False when they cannot be told.
    virtual bool reportLayout(const std::string& path, ReportLayout* layout) = 0;
};

std::unique_ptr<DeviceBackend> makeHidapiBackend();

} // namespace HidapiPie
