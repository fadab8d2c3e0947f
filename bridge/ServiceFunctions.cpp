#include "bridge/NativeFunctions.h"

#include "QsLog/QsLog.h"
#include "keypad/KeypadManager.h"

#include <QMetaObject>

#include <array>
#include <cstddef>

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

} // namespace

FREObject startService(FREContext ctx, void* /*functionData*/, uint32_t /*argc*/,
                       FREObject /*argv*/[])
{
    if (!isExtensionContext(ctx))
        return nullptr;
    QLOG_INFO() << "Starting Mervak service...";
    if (keypadManager)
        QMetaObject::invokeMethod(keypadManager, "startService", Qt::QueuedConnection);
    return nullptr;
}

FREObject stopService(FREContext ctx, void* /*functionData*/, uint32_t /*argc*/,
                      FREObject /*argv*/[])
{
    if (!isExtensionContext(ctx))
        return nullptr;
    QLOG_INFO() << "Stopping Mervak service...";
    if (keypadManager)
        QMetaObject::invokeMethod(keypadManager, "stopService", Qt::QueuedConnection);
    return nullptr;
}

FREObject setLEDState(FREContext ctx, void* /*functionData*/, uint32_t argc, FREObject argv[])
{
    std::array<quint32, 2> v{};
    if (!isExtensionContext(ctx) || !readArguments(&FREGetObjectAsUint32, argc, argv, v)
        || !keypadManager)
        return nullptr;
    QMetaObject::invokeMethod(keypadManager, "setLEDState", Qt::QueuedConnection,
                              Q_ARG(quint32, v[0]), Q_ARG(quint32, v[1]));
    return nullptr;
}

FREObject setKeyLEDState(FREContext ctx, void* /*functionData*/, uint32_t argc, FREObject argv[])
{
    std::array<quint32, 4> v{};
    if (!isExtensionContext(ctx) || !readArguments(&FREGetObjectAsUint32, argc, argv, v)
        || !keypadManager)
        return nullptr;
    QMetaObject::invokeMethod(keypadManager, "setKeyLEDState", Qt::QueuedConnection,
                              Q_ARG(quint32, v[0]), Q_ARG(quint32, v[1]),
                              Q_ARG(quint32, v[2]), Q_ARG(quint32, v[3]));
    return nullptr;
}

FREObject setAllKeyLEDState(FREContext ctx, void* /*functionData*/, uint32_t argc,
                            FREObject argv[])
{
    std::array<quint32, 3> v{};
    if (!isExtensionContext(ctx) || !readArguments(&FREGetObjectAsUint32, argc, argv, v)
        || !keypadManager)
        return nullptr;
    QMetaObject::invokeMethod(keypadManager, "setAllKeyLEDState", Qt::QueuedConnection,
                              Q_ARG(quint32, v[0]), Q_ARG(quint32, v[1]),
                              Q_ARG(quint32, v[2]));
    return nullptr;
}

FREObject setBacklightIntensity(FREContext ctx, void* /*functionData*/, uint32_t argc,
                                FREObject argv[])
{
    std::array<quint32, 2> v{};
    if (!isExtensionContext(ctx) || !readArguments(&FREGetObjectAsUint32, argc, argv, v)
        || !keypadManager)
        return nullptr;
    QMetaObject::invokeMethod(keypadManager, "setBacklightIntensity", Qt::QueuedConnection,
                              Q_ARG(quint32, v[0]), Q_ARG(quint32, v[1]));
    return nullptr;
}

FREObject turnOffRowsOfBacklights(FREContext ctx, void* /*functionData*/, uint32_t argc,
                                  FREObject argv[])
{
    // The runtime's truth values (0 or 1) travel as unsigned numbers.
    std::array<quint32, 2> v{};
    if (!isExtensionContext(ctx) || !readArguments(&FREGetObjectAsBool, argc, argv, v)
        || !keypadManager)
        return nullptr;
    QMetaObject::invokeMethod(keypadManager, "turnOffRowsOfBacklights", Qt::QueuedConnection,
                              Q_ARG(quint32, v[0]), Q_ARG(quint32, v[1]));
    return nullptr;
}
