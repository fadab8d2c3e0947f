#pragma once

#include <QLatin1String>

// The name under which a connection status is announced to the AIR application
// ("XK_CONNECTED_80", ...). Values the device handler never sends, such as
// XK_INIT or numbers outside the enumeration, still get a text: "XK_INIT" and
// "XK_UNDEFINED".
QLatin1String keypadStatusText(int state);

// The keypad model a status names: 1 MV-24, 2 MV-80, 3 MV-12; 0 for every
// status that is not a connection.
int connectedModelOf(int state);

// Whether the keypad service answers this status with a new connection attempt.
bool statusCallsForReconnection(int state);
