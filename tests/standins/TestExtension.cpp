// A minimal AIR extension: two entry points, a context with three native
// functions, and status events that tell the test what the runtime did. The
// FRE functions come from the process that loads it.
#include "abi/FreRuntime.h"

#include <string>

#if defined(_WIN32)
#  define EXTENSION_EXPORT extern "C" __declspec(dllexport)
#else
#  define EXTENSION_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

// Serves only as a unique address: initializer hands it out as the extension data and finalizer
// compares the pointer it gets back with it. Its value is not read.
int extensionData;

// Some callers pass temporaries, so the character pointers hold good only until this call ends.
// The result is dropped; a refused event goes unnoticed here.
void dispatch(FREContext ctx, const std::string& code, const std::string& level)
{
    FREDispatchStatusEventAsync(ctx, reinterpret_cast<const uint8_t*>(code.c_str()),
                                reinterpret_cast<const uint8_t*>(level.c_str()));
}

FREObject truth(FREContext, void*, uint32_t, FREObject[])
{
    FREObject result = nullptr;
    return FRENewObjectFromBool(1, &result) == FRE_OK ? result : nullptr;
}

// Dispatches "Announced" with "n=<first argument>" on the context it was called with.
FREObject announce(FREContext ctx, void*, uint32_t argc, FREObject argv[])
{
    uint32_t value = 0;
    // The count is tested first, so argv[0] is not touched when there are no arguments.
    if (argc < 1 || FREGetObjectAsUint32(argv[0], &value) != FRE_OK)
        return nullptr;
    // A call with the number 42 and one more object sends "n=42&argc=2". The second object is
    // counted but not read.
    dispatch(ctx, "Announced", "n=" + std::to_string(value) + "&argc=" + std::to_string(argc));
    return nullptr;
}

FREObject version(FREContext, void*, uint32_t, FREObject[])
{
    static const char text[] = "9.9";
    FREObject result = nullptr;
    // sizeof counts the terminating NUL, so "9.9" is passed with length 4, which the loader test
    // expects.
    return FRENewObjectFromUTF8(sizeof text, reinterpret_cast<const uint8_t*>(text), &result) ==
                   FRE_OK
               ? result
               : nullptr;
}

const FRENamedFunction functions[] = {
    {reinterpret_cast<const uint8_t*>("truth"), nullptr, truth},
    {reinterpret_cast<const uint8_t*>("announce"), nullptr, announce},
    {reinterpret_cast<const uint8_t*>("version"), nullptr, version},
};

void contextInitializer(void*, const uint8_t* ctxType, FREContext ctx, uint32_t* count,
                        const FRENamedFunction** table)
{
    *count = sizeof functions / sizeof functions[0];
    *table = functions;
    // The type becomes a std::string here, so it has to be a NUL-terminated string and not null.
    dispatch(ctx, "ContextInitialized", reinterpret_cast<const char*>(ctxType));
}

void contextFinalizer(FREContext ctx)
{
    dispatch(ctx, "ContextFinalized", "");
}

} // namespace

EXTENSION_EXPORT void initializer(void** extDataToSet, FREContextInitializer* ctxInitializerToSet,
                                  FREContextFinalizer* ctxFinalizerToSet)
{
    *extDataToSet = &extensionData;
    *ctxInitializerToSet = contextInitializer;
    *ctxFinalizerToSet = contextFinalizer;
}

EXTENSION_EXPORT void finalizer(void* extData)
{
    // No context is passed to this function, so the event goes out with a null one. Its level
    // tells whether the address set by initializer came back unchanged.
    dispatch(nullptr, "ExtensionFinalized", extData == &extensionData ? "data=ok" : "data=wrong");
}
