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

// One open device.
class ReportChannel
{
public:
    virtual ~ReportChannel() = default;

    // Waits at most `timeoutMs` for an input report and returns its length
    // (the bytes as the device node hands them out: with the report id first
    // only when the descriptor is numbered); returns 0 when none came in that
    // time or a signal ended the wait, and -1 when the device is gone.
    virtual int read(uint8_t* buffer, std::size_t capacity, int timeoutMs) = 0;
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
    virtual std::unique_ptr<ReportChannel> open(const std::string& path, OpenError* error) = 0;
    // The node's report lengths and ids (from its report descriptor on Linux,
    // from the device's capabilities on Windows). False when they cannot be told.
    virtual bool reportLayout(const std::string& path, ReportLayout* layout) = 0;
};

std::unique_ptr<DeviceBackend> makeHidapiBackend();

} // namespace HidapiPie
