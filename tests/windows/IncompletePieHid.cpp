// A "PIEHID.DLL" that lacks pieReleaseDevice (ordinal 19): the extension must
// refuse it as a whole. The other seven answer as a library without keypads.
#include "abi/PieHid.h"

extern "C" {

uint32_t PIE_API pieFindDevices(uint32_t, PieDeviceRecord*, uint32_t* count)
{
    *count = 0;
    return 0;
}
uint32_t PIE_API pieOpenDevice(uint32_t, uint32_t)
{
    return 1;
}
uint32_t PIE_API pieRegisterReportHandler(uint32_t, uint32_t, PieDataCallback)
{
    return 1;
}
uint32_t PIE_API pieOutputReportLength(uint32_t)
{
    return 0;
}
uint32_t PIE_API pieFetchReport(uint32_t, uint8_t*)
{
    return 1;
}
uint32_t PIE_API pieSendReport(uint32_t, uint8_t*)
{
    return 1;
}
uint32_t PIE_API pieCloseDevice(uint32_t)
{
    return 0;
}
}
