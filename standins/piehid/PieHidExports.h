// The eight functions of the HID library as this virtual library defines them.
// Their shapes are those of the function types in abi/PieHid.h (checked in
// PieHidFunctions.cpp); on Windows they are exported by ordinal (piehid.def).
#pragma once

#include "abi/PieHid.h"

#if defined(_WIN32)
#  if defined(VPIE_BUILD)
#    define PIE_EXPORT // exported by ordinal through piehid.def
#  else
#    define PIE_EXPORT __declspec(dllimport) // so &function is the DLL's own address
#  endif
#else
#  define PIE_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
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
