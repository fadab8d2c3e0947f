// The eight exported functions of libpiehid.so.1, defined against their
// prototypes in abi/PieHid.h.
#include "abi/PieHid.h"
#include "piehid-hidapi/HidLibrary.h"

using HidapiPie::HidLibrary;

extern "C" {

// Fills at most PieHid::MaxRecords entries of records, so the array needs room for that many;
// further devices get a handle but no record.
uint32_t PIE_API pieFindDevices(uint32_t vendorId, PieDeviceRecord* records, uint32_t* count)
{
    return HidLibrary::instance().findDevices(vendorId, records, count);
}

uint32_t PIE_API pieOpenDevice(uint32_t handle, uint32_t mode)
{
    return HidLibrary::instance().openDevice(handle, mode);
}

uint32_t PIE_API pieRegisterReportHandler(uint32_t handle, uint32_t kind, PieDataCallback callback)
{
    return HidLibrary::instance().registerReportHandler(handle, kind, callback);
}

// Returns 0 for a handle that is not open.
uint32_t PIE_API pieOutputReportLength(uint32_t handle)
{
    return HidLibrary::instance().outputReportLength(handle);
}

// No buffer size is passed: report must have room for the device's whole input length. Fails when
// nothing is pending.
uint32_t PIE_API pieFetchReport(uint32_t handle, uint8_t* report)
{
    return HidLibrary::instance().fetchReport(handle, report);
}

uint32_t PIE_API pieSendReport(uint32_t handle, uint8_t* report)
{
    return HidLibrary::instance().sendReport(handle, report);
}

uint32_t PIE_API pieCloseDevice(uint32_t handle)
{
    return HidLibrary::instance().closeDevice(handle);
}

// Shares endUse() with pieCloseDevice, so whichever comes second for a handle returns Failed.
uint32_t PIE_API pieReleaseDevice(uint32_t handle)
{
    return HidLibrary::instance().releaseDevice(handle);
}
}
