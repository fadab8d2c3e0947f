// The two functions the AIR runtime looks up when it loads the extension. They
// are the library's only exports.
#pragma once

#include "abi/FreRuntime.h"

#if defined(_WIN32)
#  define MERVAK_EXTENSION_EXPORT __declspec(dllexport)
#else
#  define MERVAK_EXTENSION_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

// Hands the runtime the context initializer and finalizer; the extension data
// output is left as the runtime set it.
MERVAK_EXTENSION_EXPORT void initializer(void** extDataToSet,
                                         FREContextInitializer* ctxInitializerToSet,
                                         FREContextFinalizer* ctxFinalizerToSet);
// Stops the keypad service if it still runs.
MERVAK_EXTENSION_EXPORT void finalizer(void* extData);
}
