#pragma once

#include "abi/PieHid.h"

#include <cstdint>

// Registered with the HID library for the open keypad. The library calls it on
// a thread of its own: error 307 announces the unplugging, every other call
// means input is pending for the handle. Returns 1 in every case. connectDevice
// calls it once itself, for the input held back while it connected.
uint32_t PIE_API deviceDataCallback(uint8_t* data, uint32_t handle, uint32_t error);
