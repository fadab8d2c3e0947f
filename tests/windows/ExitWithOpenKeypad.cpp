// A process that ends while a keypad is open in our PIEHID.DLL (as an AIR
// application may, without stopping the keypad service): it opens the idle
// keypad of the "PIEHID.DLL" beside it (IdleKeypadBackend.cpp) and returns
// from main, so that Windows ends the DLL's reader thread and then unloads the
// DLL. The process must end; a DLL whose unloading waits for the ended reader
// hangs it (the test's timeout).
//
// With --close it closes the idle keypad first, on another thread, and fails
// when pieCloseDevice has not returned within CloseBoundMs: the close has to
// wake the reader, whose overlapped read would otherwise wait for a report
// that never comes.
#include "abi/PieHid.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

uint32_t PIE_API ignoreData(uint8_t*, uint32_t, uint32_t)
{
    return 1;
}

template <typename Fn> Fn function(HMODULE library, int ordinal)
{
    return reinterpret_cast<Fn>(
        reinterpret_cast<void (*)(void)>(GetProcAddress(library, MAKEINTRESOURCEA(ordinal))));
}

constexpr DWORD CloseBoundMs = 3000;

PieCloseDeviceFn closeDevice = nullptr;
uint32_t openHandle = 0;

DWORD WINAPI closeOpenKeypad(LPVOID)
{
    return closeDevice(openHandle);
}

} // namespace

int main(int argc, char** argv)
{
    HMODULE library = LoadLibraryW(L"PIEHID.DLL");
    if (!library) {
        std::fprintf(stderr, "cannot load PIEHID.DLL (error %lu)\n", GetLastError());
        return 1;
    }
    const auto find = function<PieFindDevicesFn>(library, PieHid::OrdinalFindDevices);
    const auto open = function<PieOpenDeviceFn>(library, PieHid::OrdinalOpenDevice);
    const auto registerHandler =
        function<PieRegisterReportHandlerFn>(library, PieHid::OrdinalRegisterReportHandler);
    PieDeviceRecord records[PieHid::MaxRecords] = {};
    uint32_t count = 0;
    if (!find || !open || !registerHandler || find(PieHid::VendorId, records, &count) != 0 ||
        count != 1 || open(records[0].handle, PieHid::OpenMode) != 0 ||
        registerHandler(records[0].handle, PieHid::ReportHandlerKind, ignoreData) != 0) {
        std::fprintf(stderr, "the idle keypad did not open\n");
        return 1;
    }
    if (argc > 1 && std::strcmp(argv[1], "--close") == 0) {
        closeDevice = function<PieCloseDeviceFn>(library, PieHid::OrdinalCloseDevice);
        openHandle = records[0].handle;
        Sleep(100); // the reader waits in its read by now
        const DWORD start = GetTickCount();
        const HANDLE closer =
            closeDevice ? CreateThread(nullptr, 0, closeOpenKeypad, nullptr, 0, nullptr) : nullptr;
        if (!closer || WaitForSingleObject(closer, CloseBoundMs) != WAIT_OBJECT_0) {
            std::fprintf(stderr, "pieCloseDevice of the idle keypad did not return within %lu ms\n",
                         CloseBoundMs);
            return 1;
        }
        DWORD result = 1;
        GetExitCodeThread(closer, &result);
        std::printf("keypad %u closed (result %lu) in about %lu ms\n", openHandle, result,
                    GetTickCount() - start);
        return result == 0 ? 0 : 1;
    }
    std::printf("keypad %u open; the process ends now\n", records[0].handle);
    std::fflush(stdout);
    return 0;
}
