/*
 * Maps a connection status number to the text sent to the application, the connected model and the
 * decision to retry, keeping no state between calls.
 */
#include "keypad/KeypadStatusText_p.h"

#include "abi/MervakProtocol.h"
#include "device/KeypadStatus.h"

QLatin1String keypadStatusText(int state)
{
    // A connection names its model's status, as the keypads' protocol has it.
    for (const MervakProtocol::Model& model : MervakProtocol::Models) {
        if (model.status == state)
            return QLatin1String(model.statusName);
    }
    switch (state) {
    case XK_INIT:
        return QLatin1String("XK_INIT");
    case XK_ERROR:
        return QLatin1String("XK_ERROR");
    case XK_DISCONNECTED:
        return QLatin1String("XK_DISCONNECTED");
    // Also catches a connection status absent from the model table.
    default:
        return QLatin1String("XK_UNDEFINED");
    }
}

int connectedModelOf(int state)
{
    switch (state) {
    case XK_CONNECTED_24:
    case XK_CONNECTED_80:
    case XK_CONNECTED_12JOY:
        // The status value itself serves as the model number, so isKeypadConnected, which accepts
        // 1 to 3, depends on these enumerators' values.
        return state;
    default:
        return 0;
    }
}

bool statusCallsForReconnection(int state)
{
    return state == XK_ERROR || state == XK_DISCONNECTED;
}
