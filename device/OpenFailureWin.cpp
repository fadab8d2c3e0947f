// On Windows the open call's result says nothing the log line could add.
#include "device/OpenFailure_p.h"

QString openFailureText(const PieHid::Api&, uint32_t)
{
    return QStringLiteral("Error setting up Mervak device");
}
