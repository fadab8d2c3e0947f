#include "bridge/NativeFunctions_p.h"

#include "QsLog/QsLog.h"
#include "keypad/KeypadManager.h"

#include <QMetaObject>

#include <array>
#include <cstddef>
#include <type_traits>
#include <utility>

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

// One of the manager's invokable methods: its name, as the meta-object system
// knows it, and its shape. MANAGER_METHOD takes both from the same member, so
// a misspelt name or one whose parameters are not all uint does not compile.
template <std::size_t N> struct ManagerMethod
{
    const char* name;
};

template <typename... Params>
constexpr ManagerMethod<sizeof...(Params)> managerMethod(void (KeypadManager::*)(Params...),
                                                         const char* name)
{
    static_assert((std::is_same<Params, uint>::value && ...),
                  "requests carry unsigned 32-bit values only");
    return ManagerMethod<sizeof...(Params)>{name};
}

#define MANAGER_METHOD(method) managerMethod(&KeypadManager::method, #method)

// Queues a call of the method on the manager's thread with copies of the
// values, each as a "quint32" argument, in order; it runs there after the
// native function has returned. Neither the outcome of posting nor a reply is
// asked for. Qt copies the arguments inside its own library: a functor call
// would be built by our code and handed over under Qt's locks, which
// ThreadSanitizer cannot see.
template <std::size_t N, std::size_t... I>
void postToManager(ManagerMethod<N> method, const std::array<quint32, N>& values,
                   std::index_sequence<I...>)
{
    QMetaObject::invokeMethod(keypadManager, method.name, Qt::QueuedConnection,
                              Q_ARG(quint32, values[I])...);
}

template <std::size_t N>
void postToManager(ManagerMethod<N> method, const std::array<quint32, N>& values = {})
{
    postToManager(method, values, std::make_index_sequence<N>());
}

// A light request: the context check, as many arguments as the method takes
// read with the getter, and the call posted to the manager. Every refusal and
// the posted call alike answer the null object.
template <std::size_t N>
FREObject postLightRequest(ManagerMethod<N> method, ArgumentGetter getter, FREContext ctx,
                           uint32_t argc, FREObject argv[])
{
    std::array<quint32, N> values{};
    if (!isExtensionContext(ctx) || !readArguments(getter, argc, argv, values) || !keypadManager)
        return nullptr;
    postToManager(method, values);
    return nullptr;
}

} // namespace

// Without a keypad service (its worker thread could not be created, or the
// extension has been finalized) the two do nothing at all, as the light
// functions: no log line tells of a request that nothing will carry out.
FREObject startService(FREContext ctx, void* /*functionData*/, uint32_t /*argc*/,
                       FREObject /*argv*/[])
{
    if (!isExtensionContext(ctx) || !keypadManager)
        return nullptr;
    QLOG_INFO() << "Starting Mervak service...";
    postToManager(MANAGER_METHOD(startService));
    return nullptr;
}

FREObject stopService(FREContext ctx, void* /*functionData*/, uint32_t /*argc*/,
                      FREObject /*argv*/[])
{
    if (!isExtensionContext(ctx) || !keypadManager)
        return nullptr;
    QLOG_INFO() << "Stopping Mervak service...";
    postToManager(MANAGER_METHOD(stopService));
    return nullptr;
}

FREObject setLEDState(FREContext ctx, void* /*functionData*/, uint32_t argc, FREObject argv[])
{
    return postLightRequest(MANAGER_METHOD(setLEDState), &FREGetObjectAsUint32, ctx, argc, argv);
}

FREObject setKeyLEDState(FREContext ctx, void* /*functionData*/, uint32_t argc, FREObject argv[])
{
    return postLightRequest(MANAGER_METHOD(setKeyLEDState), &FREGetObjectAsUint32, ctx, argc, argv);
}

FREObject setAllKeyLEDState(FREContext ctx, void* /*functionData*/, uint32_t argc, FREObject argv[])
{
    return postLightRequest(MANAGER_METHOD(setAllKeyLEDState), &FREGetObjectAsUint32, ctx, argc,
                            argv);
}

FREObject setBacklightIntensity(FREContext ctx, void* /*functionData*/, uint32_t argc,
                                FREObject argv[])
{
    return postLightRequest(MANAGER_METHOD(setBacklightIntensity), &FREGetObjectAsUint32, ctx, argc,
                            argv);
}

FREObject turnOffRowsOfBacklights(FREContext ctx, void* /*functionData*/, uint32_t argc,
                                  FREObject argv[])
{
    // The runtime's truth values (0 or 1) travel as unsigned numbers.
    return postLightRequest(MANAGER_METHOD(turnOffRowsOfBacklights), &FREGetObjectAsBool, ctx, argc,
                            argv);
}
