// The report layout of a device that hidapi lists, as the system tells it: on
// Linux from the report descriptor in sysfs, which hidapi 0.13 cannot hand out
// (DeviceReportLayoutPosix.cpp); on Windows, where hidapi hands out no
// descriptor either, from the device's own capabilities
// (DeviceReportLayoutWin.cpp).
#pragma once

#include "piehid-hidapi/ReportDescriptor.h"

#include <string>

namespace HidapiPie {

// False when the layout cannot be told (the device is gone, or unreadable).
bool readReportLayout(const std::string& path, ReportLayout* layout);

} // namespace HidapiPie
