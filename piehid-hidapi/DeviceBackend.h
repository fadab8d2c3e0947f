// What the library needs from the system's HID devices: listing them, opening
// one, and reading and writing its reports. HidapiBackend is the real one, over
// hidapi's hidraw backend; tests put their own in its place.
#pragma once

#include "piehid-hidapi/ReportDescriptor.h"

#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace HidapiPie {

// One open device.
class ReportChannel
{
public:
    virtual ~ReportChannel() = default;

    // Blocks until an input report comes and returns its length (the bytes as
    // the device node hands them out: with the report id first only when the
    // descriptor is numbered), returns 0 when the wait was woken by wake()
    // or by nothing, and -1 when the device is gone.
    virtual int read(uint8_t* buffer, std::size_t capacity) = 0;
    // Writes one output report, report id first. Returns the bytes written, or -1.
    virtual int write(const uint8_t* report, std::size_t length) = 0;
    // Makes a read() that `reader` is blocked in return soon. A wake that comes
    // before the read has begun may be lost: callers repeat it until the reader
    // has seen it.
    virtual void wake(pthread_t reader) = 0;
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
    virtual std::unique_ptr<ReportChannel> open(const std::string& path, OpenError* error) = 0;
    virtual std::vector<uint8_t> reportDescriptor(const std::string& path) = 0;
};

std::unique_ptr<DeviceBackend> makeHidapiBackend();

} // namespace HidapiPie
