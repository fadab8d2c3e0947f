// The one place this library takes the HID library's declarations from: the
// eight function types, the device record and the data callback.
#pragma once

#include "abi/PieHid.h"
