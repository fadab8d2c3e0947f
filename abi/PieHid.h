// PI Engineering's HID library: the device record, the data callback, the
// eight functions, the constant arguments and the ordinals. Every argument and
// result is 32 bits wide; on Windows the functions (and the data callback) use
// the WINAPI calling convention and are taken from "PIEHID.DLL" by ordinal.
//
// The prototypes below are the one declaration of the eight functions: every
// HID library of ours defines its functions against them (a definition of
// another shape does not compile), and the device handler binds them at run
// time through the pointer types taken from them (device/PieHidBinding.h). A
// library that defines them is compiled with PIEHID_BUILD; on Windows it
// exports them by ordinal through its .def file, and a program linked to it
// imports them.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#  define PIE_API __stdcall
#  if defined(PIEHID_BUILD)
#    define PIE_EXPORT
#  else
#    define PIE_EXPORT __declspec(dllimport) // so &function is the DLL's own address
#  endif
#else
#  define PIE_API
#  define PIE_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

struct PieDeviceRecord
{
    uint32_t productId;
    uint32_t unused;
    uint32_t selector;
    uint32_t handle;
};

typedef uint32_t(PIE_API* PieDataCallback)(uint8_t* data, uint32_t handle, uint32_t error);

PIE_EXPORT uint32_t PIE_API pieFindDevices(uint32_t vendorId, PieDeviceRecord* records,
                                           uint32_t* count);
PIE_EXPORT uint32_t PIE_API pieOpenDevice(uint32_t handle, uint32_t mode);
PIE_EXPORT uint32_t PIE_API pieRegisterReportHandler(uint32_t handle, uint32_t kind,
                                                     PieDataCallback callback);
PIE_EXPORT uint32_t PIE_API pieOutputReportLength(uint32_t handle);
PIE_EXPORT uint32_t PIE_API pieFetchReport(uint32_t handle, uint8_t* report);
PIE_EXPORT uint32_t PIE_API pieSendReport(uint32_t handle, uint8_t* report);
PIE_EXPORT uint32_t PIE_API pieCloseDevice(uint32_t handle);
PIE_EXPORT uint32_t PIE_API pieReleaseDevice(uint32_t handle);
}

// The functions' pointer types, as a library bound at run time hands them out.
using PieFindDevicesFn = decltype(&pieFindDevices);
using PieOpenDeviceFn = decltype(&pieOpenDevice);
using PieRegisterReportHandlerFn = decltype(&pieRegisterReportHandler);
using PieOutputReportLengthFn = decltype(&pieOutputReportLength);
using PieFetchReportFn = decltype(&pieFetchReport);
using PieSendReportFn = decltype(&pieSendReport);
using PieCloseDeviceFn = decltype(&pieCloseDevice);
using PieReleaseDeviceFn = decltype(&pieReleaseDevice);

static_assert(sizeof(PieDeviceRecord) == 16, "a device record is 16 bytes");

namespace PieHid {

constexpr uint32_t VendorId = 1523;         // 0x05F3
constexpr uint32_t MaxRecords = 128;        // records the enumeration buffer holds
constexpr uint32_t KeypadSelector = 12;     // only records with this selector are used
constexpr uint32_t IgnoredProductId = 37;   // never opened
constexpr uint32_t OpenMode = 0;            // second argument of pieOpenDevice
constexpr uint32_t ReportHandlerKind = 2;   // second argument of pieRegisterReportHandler
constexpr uint32_t ErrorDisconnected = 307; // data callback error: device unplugged
// pieOpenDevice's result from our libpiehid.so.1 when the keypad's device node
// may not be opened by this user (EACCES): outside Windows the extension then
// says so and names the udev rule. On Windows the result is not read; any
// result but 0 is a device that could not be opened.
constexpr uint32_t OpenPermissionDenied = 13;

// Ordinals of the functions in "PIEHID.DLL".
constexpr int OrdinalFindDevices = 3;
constexpr int OrdinalOpenDevice = 41;
constexpr int OrdinalRegisterReportHandler = 23;
constexpr int OrdinalOutputReportLength = 16;
constexpr int OrdinalFetchReport = 4;
constexpr int OrdinalSendReport = 21;
constexpr int OrdinalCloseDevice = 2;
constexpr int OrdinalReleaseDevice = 19;

} // namespace PieHid
