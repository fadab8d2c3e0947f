// The process's library in PIEHID.DLL: it is never destroyed, and the DLL
// stays loaded once it is used. A DLL's static objects are destroyed when the
// DLL is unloaded; at the process's end Windows has already ended every other
// thread, the reader threads among them, before it unloads the DLLs, so a
// destructor that closes an open keypad would wait for a reader that is gone,
// and the process would never end. A FreeLibrary while a keypad is open would
// take the code from under its running reader. What is open at the end is
// closed by Windows with the process.
#include "piehid-hidapi/HidLibrary.h"

#include <windows.h>

namespace HidapiPie {

namespace {

// Any address inside this DLL tells Windows which module is meant.
const char moduleAnchor = 0;

} // namespace

HidLibrary& HidLibrary::instance()
{
    static HidLibrary* const library = [] {
        // Should Windows refuse, the DLL still works until it is unloaded.
        HMODULE self = nullptr;
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                           reinterpret_cast<LPCWSTR>(&moduleAnchor), &self);
        return new HidLibrary(makeHidapiBackend());
    }();
    return *library;
}

} // namespace HidapiPie
