// The nine native functions the AIR application calls through its extension
// context. Each answers only the context the extension stored last.
#pragma once

#include "abi/FreRuntime.h"
#include "bridge/ExtensionState_p.h"

// The check every native function starts with: a call from any other context
// gets the null object, and nothing is read, logged or posted.
inline bool isExtensionContext(FREContext ctx)
{
    return ctx == extensionContext.load();
}

// The two queries, answered at once.
FREObject isSupported(FREContext ctx, void* functionData, uint32_t argc, FREObject argv[]);
FREObject getVersion(FREContext ctx, void* functionData, uint32_t argc, FREObject argv[]);

// The service and light functions: each posts a queued request to the keypad
// service and returns the null object without waiting.
FREObject startService(FREContext ctx, void* functionData, uint32_t argc, FREObject argv[]);
FREObject stopService(FREContext ctx, void* functionData, uint32_t argc, FREObject argv[]);
FREObject setLEDState(FREContext ctx, void* functionData, uint32_t argc, FREObject argv[]);
FREObject setKeyLEDState(FREContext ctx, void* functionData, uint32_t argc, FREObject argv[]);
FREObject setAllKeyLEDState(FREContext ctx, void* functionData, uint32_t argc, FREObject argv[]);
FREObject setBacklightIntensity(FREContext ctx, void* functionData, uint32_t argc,
                                FREObject argv[]);
FREObject turnOffRowsOfBacklights(FREContext ctx, void* functionData, uint32_t argc,
                                  FREObject argv[]);
