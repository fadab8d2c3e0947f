#include "bridge/FunctionTable.h"

#include "bridge/NativeFunctions.h"

namespace {

const uint8_t* functionName(const char* name)
{
    return reinterpret_cast<const uint8_t*>(name);
}

// No exception may leave the extension into the runtime (on Windows the
// toolchain's exceptions cannot cross the DLL boundary at all): a native function
// that fails that way answers with the null object, like any refused call.
template <FREFunction function>
FREObject guarded(FREContext ctx, void* functionData, uint32_t argc, FREObject argv[])
{
    try {
        return function(ctx, functionData, argc, argv);
    } catch (...) {
        return nullptr;
    }
}

const FRENamedFunction functionTable[nativeFunctionCount] = {
    {functionName("getVersion"), nullptr, &guarded<&getVersion>},
    {functionName("startService"), nullptr, &guarded<&startService>},
    {functionName("stopService"), nullptr, &guarded<&stopService>},
    {functionName("turnOffRowsOfBacklights"), nullptr, &guarded<&turnOffRowsOfBacklights>},
    {functionName("setBacklightIntensity"), nullptr, &guarded<&setBacklightIntensity>},
    {functionName("setKeyLEDState"), nullptr, &guarded<&setKeyLEDState>},
    {functionName("setLEDState"), nullptr, &guarded<&setLEDState>},
    {functionName("setAllKeyLEDState"), nullptr, &guarded<&setAllKeyLEDState>},
    {functionName("isSupported"), nullptr, &guarded<&isSupported>},
};

} // namespace

const FRENamedFunction* nativeFunctionTable()
{
    return functionTable;
}
