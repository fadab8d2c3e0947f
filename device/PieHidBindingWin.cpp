// The HID library on Windows: "PIEHID.DLL", functions by ordinal only. It is
// looked for first in the folder of the DLL that holds this binding (inside an
// installed AIR application that is the extension's own folder, which Windows
// never searches by itself), then by the standard search for a bare name: the
// application's folder, the system folders, PATH.
#include "PieHidLibrary.h"

#include <windows.h>

#include <vector>

namespace PieHid {

namespace {

const wchar_t libraryName[] = L"PIEHID.DLL";

// Any address inside this module tells Windows which module is meant.
const char moduleAnchor = 0;

// The folder of the module this code is linked into, with a trailing
// separator; empty if Windows cannot tell.
std::wstring ownFolder()
{
    HMODULE self = nullptr;
    const DWORD flags =
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
    if (!GetModuleHandleExW(flags, reinterpret_cast<LPCWSTR>(&moduleAnchor), &self))
        return std::wstring();
    // Paths may be longer than MAX_PATH: grow the buffer until the name fits.
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(self, path.data(), DWORD(path.size()));
        if (length == 0)
            return std::wstring();
        if (length < path.size()) {
            std::wstring folder(path.data(), length);
            const std::wstring::size_type separator = folder.find_last_of(L"\\/");
            if (separator == std::wstring::npos)
                return std::wstring();
            folder.resize(separator + 1);
            return folder;
        }
        if (path.size() >= 32768)
            return std::wstring();
        path.resize(path.size() * 2);
    }
}

} // namespace

void* openLibrary(QString* why)
{
    QString beside;
    const std::wstring folder = ownFolder();
    if (!folder.empty()) {
        const std::wstring path = folder + libraryName;
        // A library found here finds its own DLLs beside it as well.
        HMODULE library = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (library)
            return library;
        const DWORD error = GetLastError();
        // With forward slashes, which Windows reads as well and a log line
        // shows as they are.
        const QString place =
            QString::fromStdWString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
        beside = QStringLiteral("looked for %1 (error %2), then in ")
                     .arg(place)
                     .arg(static_cast<quint32>(error));
    } else {
        beside = QStringLiteral("could not tell the extension's own folder (error %1), looked in ")
                     .arg(static_cast<quint32>(GetLastError()));
    }
    HMODULE library = LoadLibraryW(libraryName);
    if (library)
        return library;
    *why = QStringLiteral("%1the application folder, the system folders and PATH (error %2)")
               .arg(beside)
               .arg(static_cast<quint32>(GetLastError()));
    return nullptr;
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
