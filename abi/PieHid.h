// PI Engineering's HID library, as the device handler uses it: the device
// record, the data callback, the eight function types, the constant arguments
// and the ordinals. Every argument and result is 32 bits wide; on Windows the
// functions (and the data callback) use the WINAPI calling convention and are
// taken from "PIEHID.DLL" by ordinal. The function table the device handler
// binds at run time is in device/PieHidBinding.h.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#  define PIE_API __stdcall
#else
#  define PIE_API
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

typedef uint32_t(PIE_API* PieFindDevicesFn)(uint32_t vendorId, PieDeviceRecord* records,
                                            uint32_t* count);
typedef uint32_t(PIE_API* PieOpenDeviceFn)(uint32_t handle, uint32_t mode);
typedef uint32_t(PIE_API* PieRegisterReportHandlerFn)(uint32_t handle, uint32_t kind,
                                                      PieDataCallback callback);
typedef uint32_t(PIE_API* PieOutputReportLengthFn)(uint32_t handle);
typedef uint32_t(PIE_API* PieFetchReportFn)(uint32_t handle, uint8_t* report);
typedef uint32_t(PIE_API* PieSendReportFn)(uint32_t handle, uint8_t* report);
typedef uint32_t(PIE_API* PieCloseDeviceFn)(uint32_t handle);
typedef uint32_t(PIE_API* PieReleaseDeviceFn)(uint32_t handle);
}

static_assert(sizeof(PieDeviceRecord) == 16, "a device record is 16 bytes");

namespace PieHid {

constexpr uint32_t VendorId = 1523;         // 0x05F3
constexpr uint32_t MaxRecords = 128;        // records the enumeration buffer holds
constexpr uint32_t KeypadSelector = 12;     // only records with this selector are used
constexpr uint32_t IgnoredProductId = 37;   // never opened
constexpr uint32_t OpenMode = 0;            // second argument of pieOpenDevice
constexpr uint32_t ReportHandlerKind = 2;   // second argument of pieRegisterReportHandler
constexpr uint32_t ErrorDisconnected = 307; // data callback error: device unplugged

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
