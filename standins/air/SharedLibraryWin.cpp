/*
 * Loads a DLL from a UTF-8 path and keeps its module handle as a void pointer, which symbol() and
 * close() cast back.
 */
#include "standins/air/SharedLibrary_p.h"

#include <windows.h>

namespace AirStandin {

namespace {

std::wstring widened(const std::string& utf8)
{
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    if (size <= 0)
        return std::wstring();
    std::wstring wide(std::size_t(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &wide[0], size);
    // The size counts the terminating NUL, because -1 was passed as the length: "ab" gives 3 and
    // is cut to 2 characters.
    wide.resize(std::size_t(size - 1));
    return wide;
}

} // namespace

SharedLibrary::~SharedLibrary()
{
    close();
}

bool SharedLibrary::open(const std::string& path)
{
    // Frees a module opened earlier, so a failed open leaves the object closed.
    close();
    HMODULE module = LoadLibraryW(widened(path).c_str());
    if (!module) {
        error = "LoadLibraryW failed with error " + std::to_string(GetLastError()) + ": " + path;
        return false;
    }
    handle = reinterpret_cast<void*>(module);
    error.clear();
    return true;
}

void* SharedLibrary::symbol(const char* name) const
{
    if (!handle)
        return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

void SharedLibrary::close()
{
    if (handle)
        FreeLibrary(static_cast<HMODULE>(handle));
    handle = nullptr;
}

} // namespace AirStandin
