#include "bridge/ExtensionEntryPoints.h"

#include "bridge/ExtensionState_p.h"
#include "bridge/FunctionTable_p.h"
#include "bridge/ServiceRuntime_p.h"

namespace {

void contextInitializer(void* /*extData*/, const uint8_t* /*ctxType*/, FREContext ctx,
                        uint32_t* numFunctionsToSet, const FRENamedFunction** functionsToSet)
{
    *numFunctionsToSet = nativeFunctionCount;
    *functionsToSet = nativeFunctionTable();

    // The extension serves one context at a time. A service still running for
    // an earlier context is stopped first, while its lines still go to that
    // context, so that no worker thread is left behind.
    // No exception may leave the extension into the runtime.
    try {
        shutdownService();
        extensionContext.store(ctx);
        startUpService();
    } catch (...) {
    }
}

void contextFinalizer(FREContext ctx)
{
    try {
        if (ctx == extensionContext.load())
            shutdownService();
    } catch (...) {
    }
}

} // namespace

extern "C" {

void initializer(void** /*extDataToSet*/, FREContextInitializer* ctxInitializerToSet,
                 FREContextFinalizer* ctxFinalizerToSet)
{
    *ctxInitializerToSet = &contextInitializer;
    *ctxFinalizerToSet = &contextFinalizer;
}

void finalizer(void* /*extData*/)
{
    try {
        shutdownService();
    } catch (...) {
    }
}
}
