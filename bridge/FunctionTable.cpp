#include "bridge/FunctionTable.h"

#include "bridge/NativeFunctions.h"

namespace {

const uint8_t* functionName(const char* name)
{
    return reinterpret_cast<const uint8_t*>(name);
}

const FRENamedFunction functionTable[nativeFunctionCount] = {
    {functionName("getVersion"), nullptr, &getVersion},
    {functionName("startService"), nullptr, &startService},
    {functionName("stopService"), nullptr, &stopService},
    {functionName("turnOffRowsOfBacklights"), nullptr, &turnOffRowsOfBacklights},
    {functionName("setBacklightIntensity"), nullptr, &setBacklightIntensity},
    {functionName("setKeyLEDState"), nullptr, &setKeyLEDState},
    {functionName("setLEDState"), nullptr, &setLEDState},
    {functionName("setAllKeyLEDState"), nullptr, &setAllKeyLEDState},
    {functionName("isSupported"), nullptr, &isSupported},
};

} // namespace

const FRENamedFunction* nativeFunctionTable()
{
    return functionTable;
}
