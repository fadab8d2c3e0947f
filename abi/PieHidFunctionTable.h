// The HID library's eight functions, once: every list of them in the tree is
// made from this table. Each row is
//   PIEHID_FUNCTION(Name, member, ordinal, argumentBytes, parameters, arguments)
// for the function pie<Name> (pieFindDevices): the name of the member that
// binds or carries it out (findDevices), its ordinal in "PIEHID.DLL", the bytes
// its arguments take on 32-bit Windows (the @bytes of a __stdcall symbol), its
// parameter list, and those parameters as the arguments of a call that passes
// them on. Every function answers a uint32_t, 0 for success.
//
// A file that includes it defines PIEHID_FUNCTION first; the table undefines
// it again. abi/PieHid.h declares the prototypes from it, the device handler
// binds the functions by it (device/PieHidBinding*.cpp), our libraries export
// and define them by it (piehid-hidapi/PieHidExports.cpp,
// standins/piehid/PieHidFunctions.cpp), and cmake/MervakPieHid.cmake reads the
// rows for the .def and version script files: a row is one line.
#ifndef PIEHID_FUNCTION
#  error "define PIEHID_FUNCTION(Name, member, ordinal, argumentBytes, parameters, arguments) first"
#endif

// clang-format off
PIEHID_FUNCTION(FindDevices, findDevices, 3, 12, (uint32_t vendorId, PieDeviceRecord* records, uint32_t* count), (vendorId, records, count))
PIEHID_FUNCTION(OpenDevice, openDevice, 41, 8, (uint32_t handle, uint32_t mode), (handle, mode))
PIEHID_FUNCTION(RegisterReportHandler, registerReportHandler, 23, 12, (uint32_t handle, uint32_t kind, PieDataCallback callback), (handle, kind, callback))
PIEHID_FUNCTION(OutputReportLength, outputReportLength, 16, 4, (uint32_t handle), (handle))
PIEHID_FUNCTION(FetchReport, fetchReport, 4, 8, (uint32_t handle, uint8_t* report), (handle, report))
PIEHID_FUNCTION(SendReport, sendReport, 21, 8, (uint32_t handle, uint8_t* report), (handle, report))
PIEHID_FUNCTION(CloseDevice, closeDevice, 2, 4, (uint32_t handle), (handle))
PIEHID_FUNCTION(ReleaseDevice, releaseDevice, 19, 4, (uint32_t handle), (handle))
// clang-format on

#undef PIEHID_FUNCTION
