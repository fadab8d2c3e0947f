#include "bridge/FunctionTable.h"

#include "bridge/NativeFunctions.h"
#include "bridge/RuntimeBoundary.h"

namespace {

const uint8_t* functionName(const char* name)
{
    return reinterpret_cast<const uint8_t*>(name);
}

const FRENamedFunction functionTable[nativeFunctionCount] = {
    {functionName("getVersion"), nullptr, &guardedNativeFunction<&getVersion>},
    {functionName("startService"), nullptr, &guardedNativeFunction<&startService>},
    {functionName("stopService"), nullptr, &guardedNativeFunction<&stopService>},
    {functionName("turnOffRowsOfBacklights"), nullptr, &guardedNativeFunction<&turnOffRowsOfBacklights>},
    {functionName("setBacklightIntensity"), nullptr, &guardedNativeFunction<&setBacklightIntensity>},
    {functionName("setKeyLEDState"), nullptr, &guardedNativeFunction<&setKeyLEDState>},
    {functionName("setLEDState"), nullptr, &guardedNativeFunction<&setLEDState>},
    {functionName("setAllKeyLEDState"), nullptr, &guardedNativeFunction<&setAllKeyLEDState>},
    {functionName("isSupported"), nullptr, &guardedNativeFunction<&isSupported>},
};

} // namespace

const FRENamedFunction* nativeFunctionTable()
{
    return functionTable;
}
