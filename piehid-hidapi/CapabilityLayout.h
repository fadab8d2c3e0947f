// The report layout from what Windows' HID class driver tells of a device:
// the report lengths of its capabilities (HidP_GetCaps), which count the report
// id byte whether the reports are numbered or not, and the bits each report id
// takes in its input, output and feature capabilities. Plain numbers in, so
// that the arithmetic is the same and tested on every platform;
// DeviceReportLayoutWin.cpp reads the numbers from the device.
#pragma once

#include "piehid-hidapi/ReportDescriptor.h"

#include <cstdint>
#include <map>

namespace HidapiPie {

// Bits of the reports of one kind, by report id (0 for a device without
// numbered reports).
using BitsByReportId = std::map<uint8_t, uint32_t>;

struct ReportCapabilities
{
    // HIDP_CAPS: the longest report of each kind in bytes, the id byte
    // included; 0 when the device has no such report.
    uint16_t inputReportByteLength = 0;
    uint16_t outputReportByteLength = 0;
    uint16_t featureReportByteLength = 0;
    BitsByReportId inputBits;
    BitsByReportId outputBits;
    BitsByReportId featureBits;
};

// The lengths without the id byte; numbered when any capability has a report
// id; the longest output report's id (the lowest of those as long) is the one
// sent, as on Linux.
ReportLayout layoutFromCapabilities(const ReportCapabilities& capabilities);

} // namespace HidapiPie
