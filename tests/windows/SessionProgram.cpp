// A Windows program for the test of how Wine programs end (exit-while-busy.sh):
//   session_program first FOLDER   marks FOLDER\first, waits until FOLDER\second
//                                  appears, then ends
//   session_program second FOLDER  marks FOLDER\second, then holds the Wine
//                                  session until FOLDER\release appears
// Each waits at most 60 s, so that a broken test ends all the same.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

bool exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool mark(const std::wstring& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

bool waitFor(const std::wstring& path)
{
    for (int i = 0; i < 3000; ++i) {
        if (exists(path))
            return true;
        Sleep(20);
    }
    return false;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: session_program first|second FOLDER\n");
        return 2;
    }
    const std::wstring role = argv[1];
    const std::wstring folder = std::wstring(argv[2]) + L"\\";
    if (role == L"first") {
        if (!mark(folder + L"first") || !waitFor(folder + L"second"))
            return 1;
        std::printf("first program ends\n");
        return 0;
    }
    if (role == L"second")
        return mark(folder + L"second") && waitFor(folder + L"release") ? 0 : 1;
    return 2;
}
