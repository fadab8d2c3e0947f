/* hidapi's Windows backend (windows/hid.c of Debian's hidapi source), compiled
   into our PIEHID.DLL. hidapi marks its functions __declspec(dllexport), for a
   hidapi.dll of its own; inside PIEHID.DLL they stay private, as the DLL
   exports the eight HID library functions only. So hidapi.h is read first with
   the export mark emptied, and hid.c's own include of it is then a no-op. */
#include <wchar.h>

#pragma push_macro("__declspec")
#undef __declspec
#define __declspec(attribute)
#include "hidapi.h"
#pragma pop_macro("__declspec")

#undef HID_API_EXPORT
#define HID_API_EXPORT

#include "hid.c"
