// The report lengths a HID report descriptor gives. hidapi 0.13 cannot hand out
// a device's descriptor, so the library reads it from sysfs and works the
// lengths out here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace HidapiPie {

// The most a report's length is taken to be (2^40 bits); a descriptor may
// declare more, but no device has such reports.
constexpr uint64_t MaxReportBytes = uint64_t(1) << 37;

struct ReportLayout
{
    bool numbered = false;      // the descriptor declares report ids
    uint64_t inputBytes = 0;    // longest input report, without a report id byte
    uint64_t outputBytes = 0;   // longest output report, without a report id byte
    uint8_t outputReportId = 0; // id of that output report (0 when not numbered)
};

// Walks the descriptor's items. Returns false for a descriptor that ends in the
// middle of an item. Lengths are at most MaxReportBytes.
bool parseReportDescriptor(const uint8_t* data, std::size_t length, ReportLayout* layout);

// The descriptor of a hidraw node ("/dev/hidraw3"), read from
// /sys/class/hidraw/hidraw3/device/report_descriptor. Empty when unreadable.
std::vector<uint8_t> readSysfsReportDescriptor(const std::string& devicePath);

} // namespace HidapiPie
