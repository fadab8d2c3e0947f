#pragma once

#include <string>
#include <vector>

namespace HidapiPie {

// A UTF-8 path of hidapi's as Windows' wide functions take it, ending in a null
// character; empty when the path is not UTF-8. (A vector, not a std::wstring:
// the C++ library's wide strings would come into PIEHID.DLL whole, for this
// alone.)
std::vector<wchar_t> widePath(const std::string& path);

} // namespace HidapiPie
