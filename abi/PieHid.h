// PI Engineering's HID library: the device record, the data callback, the
// eight functions, the constant arguments and the ordinals. Every argument and
// result is 32 bits wide; on Windows the functions (and the data callback) use
// the WINAPI calling convention and are taken from "PIEHID.DLL" by ordinal.
//
// The eight functions are listed once, in abi/PieHidFunctionTable.h (name,
// ordinal, parameters); the prototypes below are declared from that table:
// every HID library of ours defines its functions against them (a definition
// of another shape does not compile), and the device handler binds them at run
// time through the pointer types taken from them (device/PieHidBinding_p.h). A
// library that defines them is compiled with PIEHID_BUILD; on Windows it
// exports them by ordinal through a .def file made from the table
// (cmake/MervakPieHid.cmake), and a program linked to it imports them.
#pragma once

#include <cstdint>
#include <type_traits>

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

// The eight functions, declared from their table.
#define PIEHID_FUNCTION(Name, member, ordinal, argumentBytes, parameters, arguments)               \
  PIE_EXPORT uint32_t PIE_API pie##Name parameters;
#include "abi/PieHidFunctionTable.h"
}

// The functions' pointer types, as a library bound at run time hands them out:
// PieFindDevicesFn and the others.
#define PIEHID_FUNCTION(Name, member, ordinal, argumentBytes, parameters, arguments)               \
  using Pie##Name##Fn = decltype(&pie##Name);
#include "abi/PieHidFunctionTable.h"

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

// Ordinals of the functions in "PIEHID.DLL": OrdinalFindDevices and the others.
#define PIEHID_FUNCTION(Name, member, ordinal, argumentBytes, parameters, arguments)               \
  constexpr int Ordinal##Name = ordinal;
#include "abi/PieHidFunctionTable.h"

// The eight as a list: the name a library exports each by, and its ordinal.
struct Function
{
    const char* name;
    int ordinal;
};
inline constexpr Function Functions[] = {
#define PIEHID_FUNCTION(Name, member, ordinal, argumentBytes, parameters, arguments)               \
  {"pie" #Name, ordinal},
#include "abi/PieHidFunctionTable.h"
};
constexpr int FunctionCount = int(sizeof Functions / sizeof Functions[0]);

// The bytes a function's arguments take on 32-bit Windows, each at least 4, a
// pointer 4: the same figure in every build, so every build checks the table.
template <typename Argument> constexpr int argumentBytesOf()
{
    return std::is_pointer<Argument>::value ? 4 : int((sizeof(Argument) + 3) / 4 * 4);
}
template <typename... Arguments> constexpr int argumentBytesOf(uint32_t(PIE_API*)(Arguments...))
{
    return (0 + ... + argumentBytesOf<Arguments>());
}
#define PIEHID_FUNCTION(Name, member, ordinal, argumentBytes, parameters, arguments)               \
  static_assert(argumentBytesOf(Pie##Name##Fn{}) == argumentBytes,                                 \
                "pie" #Name ": the table's argument bytes are those of its parameters");
#include "abi/PieHidFunctionTable.h"

} // namespace PieHid
