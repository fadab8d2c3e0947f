/*
 * Answers two queries from the runtime: a true value and the extension's version text. Both ignore
 * their arguments, check the context first and return the null object when that check or the
 * object's creation fails.
 */
#include "bridge/NativeFunctions_p.h"

#include <QByteArray>
#include <QString>

#ifndef MERVAK_VERSION_TEXT
#  error "MERVAK_VERSION_TEXT, the extension's version from the VERSION file, is set by the build"
#endif

namespace {
const char* const extensionVersion = MERVAK_VERSION_TEXT;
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
    // The text is read as Latin-1 and encoded as UTF-8, the form the runtime's string call takes;
    // 5 ASCII characters give 5 bytes, and the call is told 6.
    const QByteArray version =
        QString::fromLatin1("%1").arg(QLatin1String(extensionVersion)).toUtf8();
    FREObject result = nullptr;
    // The length counts the terminating NUL, which QByteArray keeps after its data.
    if (FRENewObjectFromUTF8(static_cast<uint32_t>(version.size()) + 1,
                             reinterpret_cast<const uint8_t*>(version.constData()),
                             &result) != FRE_OK)
        return nullptr;
    return result;
}
