// A "PIEHID.DLL" with all eight functions (a library without keypads) that
// leaves a trace when it is loaded: DllMain sets the process's environment
// variable MERVAK_PLANTED_PIEHID_RAN to 1. Put into the current folder or a
// folder on PATH, it plays a file planted there; the extension must never
// load it.
#include "abi/PieHid.h"

#include <windows.h>

extern "C" {

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        SetEnvironmentVariableW(L"MERVAK_PLANTED_PIEHID_RAN", L"1");
    return TRUE;
}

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
uint32_t PIE_API pieReleaseDevice(uint32_t)
{
    return 0;
}
}
