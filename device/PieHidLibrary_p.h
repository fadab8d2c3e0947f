// One platform's way to the HID library: open it, find a function by name
// (outside Windows) or by ordinal (Windows), close it. The binding in
// PieHidBinding.cpp is the same on every platform.
#pragma once

#include <QString>

namespace PieHid {

using LibraryFunction = void (*)();

// The library, or null with the reason in `why`.
void* openLibrary(QString* why);
LibraryFunction findFunction(void* library, const char* name, int ordinal);
void closeLibrary(void* library);

} // namespace PieHid
