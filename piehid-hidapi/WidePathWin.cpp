#include "piehid-hidapi/WidePathWin.h"

#include <windows.h>

namespace HidapiPie {

std::vector<wchar_t> widePath(const std::string& path)
{
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(),
                                           int(path.size()), nullptr, 0);
    if (length <= 0)
        return {};
    std::vector<wchar_t> wide(std::size_t(length) + 1, L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), int(path.size()), wide.data(),
                        length);
    return wide;
}

} // namespace HidapiPie
