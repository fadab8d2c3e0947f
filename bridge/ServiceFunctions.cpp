#include "bridge/NativeFunctions.h"

#include "QsLog/QsLog.h"
#include "keypad/KeypadManager.h"

#include <QMetaObject>

#include <array>
#include <cstddef>
#include <tuple>

namespace {

typedef FREResult (*ArgumentGetter)(FREObject object, uint32_t* value);

// Reads the first N arguments, position 0 first, and stops at the first one
// that does not convert. Arguments beyond N are ignored.
template <std::size_t N>
bool readArguments(ArgumentGetter getter, uint32_t argc, FREObject argv[],
                   std::array<quint32, N>& values)
{
    if (argc < N)
        return false;
    for (std::size_t i = 0; i < N; ++i) {
        uint32_t value = 0;
        if (getter(argv[i], &value) != FRE_OK)
            return false;
        values[i] = value;
    }
    return true;
}

// Queues a call of one of the manager's methods on the manager's thread, with
// copies of the values; it runs there after the native function has returned.
// No reply is asked for.
template <typename... Params>
void postToManager(void (KeypadManager::*method)(Params...),
                   const std::array<quint32, sizeof...(Params)>& values)
{
    KeypadManager* manager = keypadManager;
    QMetaObject::invokeMethod(
        manager,
        [manager, method, values] {
            std::apply([&](auto... value) { (manager->*method)(value...); }, values);
        },
        Qt::QueuedConnection);
}

// A light request: the context check, as many arguments as the method takes
// read with the getter, and the call posted to the manager. Every refusal and
// the posted call alike answer the null object.
template <typename... Params>
FREObject postLightRequest(void (KeypadManager::*method)(Params...), ArgumentGetter getter,
                           FREContext ctx, uint32_t argc, FREObject argv[])
{
    std::array<quint32, sizeof...(Params)> values{};
    if (!isExtensionContext(ctx) || !readArguments(getter, argc, argv, values) || !keypadManager)
        return nullptr;
    postToManager(method, values);
    return nullptr;
}

} // namespace

FREObject startService(FREContext ctx, void* /*functionData*/, uint32_t /*argc*/,
                       FREObject /*argv*/[])
{
    if (!isExtensionContext(ctx))
        return nullptr;
    QLOG_INFO() << "Starting Mervak service...";
    if (keypadManager)
        postToManager(&KeypadManager::startService, {});
    return nullptr;
}

FREObject stopService(FREContext ctx, void* /*functionData*/, uint32_t /*argc*/,
                      FREObject /*argv*/[])
{
    if (!isExtensionContext(ctx))
        return nullptr;
    QLOG_INFO() << "Stopping Mervak service...";
    if (keypadManager)
        postToManager(&KeypadManager::stopService, {});
    return nullptr;
}

FREObject setLEDState(FREContext ctx, void* /*functionData*/, uint32_t argc, FREObject argv[])
{
    return postLightRequest(&KeypadManager::setLEDState, &FREGetObjectAsUint32, ctx, argc, argv);
}

FREObject setKeyLEDState(FREContext ctx, void* /*functionData*/, uint32_t argc, FREObject argv[])
{
    return postLightRequest(&KeypadManager::setKeyLEDState, &FREGetObjectAsUint32, ctx, argc,
                            argv);
}

FREObject setAllKeyLEDState(FREContext ctx, void* /*functionData*/, uint32_t argc,
                            FREObject argv[])
{
    return postLightRequest(&KeypadManager::setAllKeyLEDState, &FREGetObjectAsUint32, ctx, argc,
                            argv);
}

FREObject setBacklightIntensity(FREContext ctx, void* /*functionData*/, uint32_t argc,
                                FREObject argv[])
{
    return postLightRequest(&KeypadManager::setBacklightIntensity, &FREGetObjectAsUint32, ctx,
                            argc, argv);
}

FREObject turnOffRowsOfBacklights(FREContext ctx, void* /*functionData*/, uint32_t argc,
                                  FREObject argv[])
{
    // The runtime's truth values (0 or 1) travel as unsigned numbers.
    return postLightRequest(&KeypadManager::turnOffRowsOfBacklights, &FREGetObjectAsBool, ctx,
                            argc, argv);
}
