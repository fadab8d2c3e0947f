// The HID library on Windows: "PIEHID.DLL", functions by ordinal only.
#include "PieHidLibrary.h"

#include <windows.h>

namespace PieHid {

void* openLibrary(QString* why)
{
    HMODULE library = LoadLibraryW(L"PIEHID.DLL");
    if (!library)
        *why = QStringLiteral("error %1").arg(static_cast<quint32>(GetLastError()));
    return library;
}

LibraryFunction findFunction(void* library, const char* /*name*/, int ordinal)
{
    FARPROC address = GetProcAddress(static_cast<HMODULE>(library), MAKEINTRESOURCEA(ordinal));
    // Through the generic function pointer type, so the cast says what it means.
    return reinterpret_cast<LibraryFunction>(reinterpret_cast<void (*)(void)>(address));
}

void closeLibrary(void* library)
{
    FreeLibrary(static_cast<HMODULE>(library));
}

} // namespace PieHid
