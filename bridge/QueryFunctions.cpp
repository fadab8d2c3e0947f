#include "bridge/NativeFunctions.h"

#include <QByteArray>
#include <QString>

namespace {
const char* const extensionVersion = "1.0.1b";
}

FREObject isSupported(FREContext ctx, void* /*functionData*/, uint32_t /*argc*/,
                      FREObject /*argv*/[])
{
    if (!isExtensionContext(ctx))
        return nullptr;
    FREObject result = nullptr;
    if (FRENewObjectFromBool(1, &result) != FRE_OK)
        return nullptr;
    return result;
}

FREObject getVersion(FREContext ctx, void* /*functionData*/, uint32_t /*argc*/,
                     FREObject /*argv*/[])
{
    if (!isExtensionContext(ctx))
        return nullptr;
    const QByteArray version = QString::fromLatin1("%1").arg(QLatin1String(extensionVersion)).toUtf8();
    FREObject result = nullptr;
    // The length counts the terminating NUL, which QByteArray keeps after its data.
    if (FRENewObjectFromUTF8(static_cast<uint32_t>(version.size()) + 1,
                             reinterpret_cast<const uint8_t*>(version.constData()),
                             &result) != FRE_OK)
        return nullptr;
    return result;
}
