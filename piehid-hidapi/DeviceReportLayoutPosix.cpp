// The report layout of a hidraw node, from its report descriptor in sysfs.
#include "piehid-hidapi/DeviceReportLayout.h"

namespace HidapiPie {

bool readReportLayout(const std::string& path, ReportLayout* layout)
{
    const std::vector<uint8_t> descriptor = readSysfsReportDescriptor(path);
    return !descriptor.empty() &&
           parseReportDescriptor(descriptor.data(), descriptor.size(), layout);
}

} // namespace HidapiPie
