// The eight exported functions of libpiehid.so.1, with the types the callers
// bind them by (PieHidInterface.h).
#include "piehid-hidapi/HidLibrary.h"
#include "piehid-hidapi/PieHidInterface.h"

#include <type_traits>

#define PIE_EXPORT extern "C" __attribute__((visibility("default")))

using HidapiPie::HidLibrary;

PIE_EXPORT uint32_t pieFindDevices(uint32_t vendorId, PieDeviceRecord* records, uint32_t* count)
{
    return HidLibrary::instance().findDevices(vendorId, records, count);
}

PIE_EXPORT uint32_t pieOpenDevice(uint32_t handle, uint32_t mode)
{
    return HidLibrary::instance().openDevice(handle, mode);
}

PIE_EXPORT uint32_t pieRegisterReportHandler(uint32_t handle, uint32_t kind,
                                             PieDataCallback callback)
{
    return HidLibrary::instance().registerReportHandler(handle, kind, callback);
}

PIE_EXPORT uint32_t pieOutputReportLength(uint32_t handle)
{
    return HidLibrary::instance().outputReportLength(handle);
}

PIE_EXPORT uint32_t pieFetchReport(uint32_t handle, uint8_t* report)
{
    return HidLibrary::instance().fetchReport(handle, report);
}

PIE_EXPORT uint32_t pieSendReport(uint32_t handle, uint8_t* report)
{
    return HidLibrary::instance().sendReport(handle, report);
}

PIE_EXPORT uint32_t pieCloseDevice(uint32_t handle)
{
    return HidLibrary::instance().closeDevice(handle);
}

PIE_EXPORT uint32_t pieReleaseDevice(uint32_t handle)
{
    return HidLibrary::instance().releaseDevice(handle);
}

static_assert(std::is_same<decltype(&pieFindDevices), PieFindDevicesFn>::value, "pieFindDevices");
static_assert(std::is_same<decltype(&pieOpenDevice), PieOpenDeviceFn>::value, "pieOpenDevice");
static_assert(std::is_same<decltype(&pieRegisterReportHandler), PieRegisterReportHandlerFn>::value,
              "pieRegisterReportHandler");
static_assert(std::is_same<decltype(&pieOutputReportLength), PieOutputReportLengthFn>::value,
              "pieOutputReportLength");
static_assert(std::is_same<decltype(&pieFetchReport), PieFetchReportFn>::value, "pieFetchReport");
static_assert(std::is_same<decltype(&pieSendReport), PieSendReportFn>::value, "pieSendReport");
static_assert(std::is_same<decltype(&pieCloseDevice), PieCloseDeviceFn>::value, "pieCloseDevice");
static_assert(std::is_same<decltype(&pieReleaseDevice), PieReleaseDeviceFn>::value,
              "pieReleaseDevice");
