// The table of native functions the context initializer hands to the runtime.
#pragma once

#include "abi/FreRuntime.h"

constexpr uint32_t nativeFunctionCount = 9;

// The nine entries in their fixed order. The table is constant and lives for
// the whole process, so the runtime may keep the pointer as long as it likes.
const FRENamedFunction* nativeFunctionTable();
