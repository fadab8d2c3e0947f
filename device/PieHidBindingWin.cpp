// The HID library on Windows: "PIEHID.DLL", functions by ordinal only. It is
// looked for first in the folder of the DLL that holds this binding (inside an
// installed AIR application that is the extension's own folder, which Windows
// never searches by itself), then in the one the process already holds, then
// in the application's folder and the system folder, each by its full path:
// never in the current folder or on PATH, whatever search the host has set
// (a document folder or a USB stick holding a PIEHID.DLL must not run its
// code inside the application). A file is read before it is loaded: one that
// is cut short or built for another architecture is passed over unmapped. A
// library is taken only if it loads and has all eight functions; one that does
// not is released and the search goes on.
// The code is the same for 32-bit and 64-bit Windows: only the library's
// architecture differs, and a 64-bit extension takes a 64-bit library with the
// same eight functions by the same ordinals. Their WINAPI (__stdcall) calling
// convention matters on 32-bit Windows only; on 64-bit Windows the keyword has
// no effect, as there is one calling convention.
#include "device/PieHidLibrary_p.h"

#include "abi/PieHid.h"
#include "device/LibraryFileCheck_p.h"

#include <QStringList>

#include <windows.h>

#include <vector>

namespace PieHid {

namespace {

const wchar_t libraryName[] = L"PIEHID.DLL";

const DWORD errorModuleNotFound = 126; // ERROR_MOD_NOT_FOUND: no such DLL

// Any address inside this module tells Windows which module is meant.
const char moduleAnchor = 0;

// The full path of a loaded module (null: the program); empty if Windows
// cannot tell.
std::wstring modulePath(HMODULE module)
{
    // Paths may be longer than MAX_PATH: grow the buffer until the name fits.
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(module, path.data(), DWORD(path.size()));
        if (length == 0)
            return std::wstring();
        if (length < path.size())
            return std::wstring(path.data(), length);
        if (path.size() >= 32768)
            return std::wstring();
        path.resize(path.size() * 2);
    }
}

// The folder of a path, with a trailing separator; empty if it has none.
std::wstring folderOf(const std::wstring& path)
{
    const std::wstring::size_type separator = path.find_last_of(L"\\/");
    if (separator == std::wstring::npos)
        return std::wstring();
    return path.substr(0, separator + 1);
}

// The folder of the module this code is linked into.
std::wstring ownFolder()
{
    HMODULE self = nullptr;
    const DWORD flags =
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
    if (!GetModuleHandleExW(flags, reinterpret_cast<LPCWSTR>(&moduleAnchor), &self))
        return std::wstring();
    return folderOf(modulePath(self));
}

// With forward slashes, which Windows reads as well and a log line shows as
// they are.
QString shown(const std::wstring& path)
{
    return QString::fromStdWString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

QString errorText(DWORD error)
{
    return QStringLiteral("error %1").arg(static_cast<quint32>(error));
}

// A library just loaded (or null, with the loader's error still in
// GetLastError): kept if it has every function, otherwise released. The
// reason is set when it is not kept.
HMODULE usable(HMODULE library, QString* reason)
{
    if (!library) {
        *reason = errorText(GetLastError());
        return nullptr;
    }
    // The functions the binding takes: a library without any of them is no use.
    for (const Function& function : Functions) {
        if (!GetProcAddress(library, MAKEINTRESOURCEA(function.ordinal))) {
            FreeLibrary(library);
            *reason = QStringLiteral("a function is missing");
            return nullptr;
        }
    }
    return library;
}

// How a library is loaded by its full path: its own DLLs are found beside it,
// in the application's folder and in the system folder. Windows 7 without the
// update that brought these flags (it also brought AddDllDirectory) knows only
// the altered search, which looks beside the library first.
DWORD loadFlags()
{
    static const bool searchFlags =
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "AddDllDirectory") != nullptr;
    return searchFlags ? LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_APPLICATION_DIR |
                             LOAD_LIBRARY_SEARCH_SYSTEM32
                       : LOAD_WITH_ALTERED_SEARCH_PATH;
}

// A library by its full path, once its file has passed the check.
HMODULE loadFrom(const std::wstring& path, QString* reason)
{
    const QString problem = libraryFileProblem(path);
    if (!problem.isEmpty()) {
        *reason = problem;
        return nullptr;
    }
    return usable(LoadLibraryExW(path.c_str(), nullptr, loadFlags()), reason);
}

// A folder Windows names through a call of this shape; empty if it cannot.
template <typename Call> std::wstring systemFolder(Call call)
{
    std::vector<wchar_t> text(MAX_PATH);
    DWORD length = call(text.data(), UINT(text.size()));
    if (length >= text.size()) {
        text.resize(length + 1);
        length = call(text.data(), UINT(text.size()));
    }
    if (length == 0 || length >= text.size())
        return std::wstring();
    return std::wstring(text.data(), length);
}

// The folders looked in after the extension's own: the application's (that of
// the process's program) and the system folder, in that order.
std::vector<std::wstring> laterFolders()
{
    return {folderOf(modulePath(nullptr)), systemFolder(GetSystemDirectoryW)};
}

bool samePath(const std::wstring& a, const std::wstring& b)
{
    return CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(), int(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// The places tried so far, each with why it did not serve.
class Attempts
{
public:
    bool contains(const std::wstring& path) const
    {
        for (const std::wstring& tried : paths)
            if (samePath(tried, path))
                return true;
        return false;
    }
    void skip(const std::wstring& path) { paths.push_back(path); }
    void add(const std::wstring& path, const QString& reason)
    {
        paths.push_back(path);
        texts << QStringLiteral("%1: %2").arg(shown(path), reason);
    }
    bool isEmpty() const { return texts.isEmpty(); }
    QString text() const { return texts.join(QLatin1String("; ")); }

private:
    std::vector<std::wstring> paths;
    QStringList texts;
};

// The PIEHID.DLL of each later folder not tried yet, in order.
HMODULE searchLaterFolders(Attempts* attempts)
{
    for (std::wstring folder : laterFolders()) {
        if (folder.empty())
            continue;
        if (folder.back() != L'\\' && folder.back() != L'/')
            folder += L'\\';
        const std::wstring path = folder + libraryName;
        if (attempts->contains(path) || GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
            continue;
        QString reason;
        if (HMODULE library = loadFrom(path, &reason))
            return library;
        attempts->add(path, reason);
    }
    return nullptr;
}

} // namespace

void* openLibrary(QString* why)
{
    QString beside;
    std::wstring ownCopy;
    const std::wstring folder = ownFolder();
    if (!folder.empty()) {
        ownCopy = folder + libraryName;
        QString reason;
        if (HMODULE library = loadFrom(ownCopy, &reason))
            return library;
        beside = QStringLiteral("looked for %1 (%2), then in ").arg(shown(ownCopy), reason);
    } else {
        beside = QStringLiteral("could not tell the extension's own folder (error %1), looked in ")
                     .arg(static_cast<quint32>(GetLastError()));
    }

    Attempts attempts;
    attempts.skip(ownCopy); // tried above, and named already
    // A PIEHID.DLL the process already holds (the application loaded it): its
    // code runs already, wherever it came from.
    HMODULE held = nullptr;
    if (GetModuleHandleExW(0, libraryName, &held)) {
        const std::wstring path = modulePath(held);
        QString reason;
        if (HMODULE library = usable(held, &reason))
            return library;
        attempts.add(path, reason);
    }
    if (HMODULE library = searchLaterFolders(&attempts))
        return library;
    const QString found = attempts.isEmpty() ? errorText(errorModuleNotFound) : attempts.text();
    *why = QStringLiteral("%1the application folder and the system folder (%2)").arg(beside, found);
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
