// Once loaded, MervakANE.dll stays in the process until the process ends, as
// the Linux build's library does (-z nodelete). Qt is linked into the DLL: the
// application object the extension creates, Qt's own global state and the
// logger all live in it, so a FreeLibrary must not run their destructors and
// unmap the code while Qt's threads and objects still use it.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/)
{
    if (reason == DLL_PROCESS_ATTACH) {
        // Should Windows refuse, the DLL still loads: it works until unloaded.
        HMODULE self = nullptr;
        const DWORD flags = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN;
        GetModuleHandleExW(flags, reinterpret_cast<LPCWSTR>(instance), &self);
    }
    return TRUE;
}
