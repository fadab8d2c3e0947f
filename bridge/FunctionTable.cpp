/*
 * Pairs each native function's name with its guarded entry point in one constant array, which the
 * context initializer hands out together with nativeFunctionCount.
 */
#include "bridge/FunctionTable_p.h"

#include "bridge/NativeFunctionNames.h"
#include "bridge/NativeFunctions_p.h"
#include "bridge/RuntimeBoundary_p.h"

namespace {

// Adding a name without raising nativeFunctionCount, or the reverse, stops the build here.
static_assert(nativeFunctionNames.size() == nativeFunctionCount, "nine native functions");

const uint8_t* functionName(NativeFunctionPosition position)
{
    // The names are string literals, so the pointer stays valid for the whole process.
    return reinterpret_cast<const uint8_t*>(nativeFunctionNames[position]);
}

// Rows follow the enum, so a position indexes both lists: SetLEDStatePosition is 6, the seventh
// row. The null field is the functionData.
const FRENamedFunction functionTable[nativeFunctionCount] = {
    {functionName(GetVersionPosition), nullptr, &guardedNativeFunction<&getVersion>},
    {functionName(StartServicePosition), nullptr, &guardedNativeFunction<&startService>},
    {functionName(StopServicePosition), nullptr, &guardedNativeFunction<&stopService>},
    {functionName(TurnOffRowsOfBacklightsPosition), nullptr,
     &guardedNativeFunction<&turnOffRowsOfBacklights>},
    {functionName(SetBacklightIntensityPosition), nullptr,
     &guardedNativeFunction<&setBacklightIntensity>},
    {functionName(SetKeyLEDStatePosition), nullptr, &guardedNativeFunction<&setKeyLEDState>},
    {functionName(SetLEDStatePosition), nullptr, &guardedNativeFunction<&setLEDState>},
    {functionName(SetAllKeyLEDStatePosition), nullptr, &guardedNativeFunction<&setAllKeyLEDState>},
    {functionName(IsSupportedPosition), nullptr, &guardedNativeFunction<&isSupported>},
};

} // namespace

const FRENamedFunction* nativeFunctionTable()
{
    return functionTable;
}
