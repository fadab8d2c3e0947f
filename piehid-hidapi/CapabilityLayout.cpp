#include "piehid-hidapi/CapabilityLayout.h"

namespace HidapiPie {

namespace {

bool anyNumbered(const BitsByReportId& reports)
{
    for (const auto& report : reports)
        if (report.first != 0)
            return true;
    return false;
}

// The id of the longest report (the lowest id of those as long).
uint8_t longestReportId(const BitsByReportId& reports)
{
    uint8_t id = 0;
    uint32_t most = 0;
    for (const auto& report : reports) {
        if (report.second > most) {
            most = report.second;
            id = report.first;
        }
    }
    return id;
}

// Windows counts the report id byte in every length, numbered or not.
uint64_t withoutIdByte(uint16_t length)
{
    return length > 0 ? length - 1u : 0u;
}

} // namespace

ReportLayout layoutFromCapabilities(const ReportCapabilities& capabilities)
{
    ReportLayout layout;
    layout.numbered = anyNumbered(capabilities.inputBits) || anyNumbered(capabilities.outputBits) ||
                      anyNumbered(capabilities.featureBits);
    layout.inputBytes = withoutIdByte(capabilities.inputReportByteLength);
    layout.outputBytes = withoutIdByte(capabilities.outputReportByteLength);
    // Windows takes every output report at the longest one's length.
    layout.outputReportId = longestReportId(capabilities.outputBits);
    return layout;
}

} // namespace HidapiPie
