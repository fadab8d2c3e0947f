// No exception may leave the extension into the AIR runtime (on Windows this
// toolchain's exceptions cannot cross the DLL boundary at all). A native
// function that fails that way answers with the null object, like any call
// the extension refuses.
#pragma once

#include "abi/FreRuntime.h"

template <FREFunction function>
FREObject guardedNativeFunction(FREContext ctx, void* functionData, uint32_t argc, FREObject argv[])
{
    try {
        return function(ctx, functionData, argc, argv);
    } catch (...) {
        return nullptr;
    }
}
