// The eight HID library functions, over the virtual keypads.
#include "abi/PieHid.h"
#include "standins/piehid/VirtualHidState.h"

extern "C" {

// A null records or count gives VPIE_ERROR_GENERIC, and nothing is written.
uint32_t PIE_API pieFindDevices(uint32_t vendorId, PieDeviceRecord* records, uint32_t* count)
{
    return VirtualHidState::instance().findDevices(vendorId, records, count);
}

uint32_t PIE_API pieOpenDevice(uint32_t handle, uint32_t mode)
{
    return VirtualHidState::instance().openDevice(handle, mode);
}

// A second successful call for the same handle replaces the earlier callback.
uint32_t PIE_API pieRegisterReportHandler(uint32_t handle, uint32_t kind, PieDataCallback callback)
{
    return VirtualHidState::instance().registerReportHandler(handle, kind, callback);
}

uint32_t PIE_API pieOutputReportLength(uint32_t handle)
{
    return VirtualHidState::instance().outputReportLength(handle);
}

uint32_t PIE_API pieFetchReport(uint32_t handle, uint8_t* report)
{
    return VirtualHidState::instance().fetchReport(handle, report);
}

// No length is passed, so report must hold as many bytes as pieOutputReportLength last answered
// for the handle.
uint32_t PIE_API pieSendReport(uint32_t handle, uint8_t* report)
{
    return VirtualHidState::instance().sendReport(handle, report);
}

uint32_t PIE_API pieCloseDevice(uint32_t handle)
{
    return VirtualHidState::instance().closeDevice(handle);
}

// Ends the use of the handle just as pieCloseDevice does; the two differ in the counter they raise
// and the verbose line.
uint32_t PIE_API pieReleaseDevice(uint32_t handle)
{
    return VirtualHidState::instance().releaseDevice(handle);
}

} // extern "C"
