#pragma once

// Connection status of the keypad, carried by queued connections under the
// meta-type name "KEYPAD_STATUS" (registered by the keypad service).
// The underlying type is fixed so that every 32-bit value is a valid status:
// receivers handle values outside the named ones, and without a fixed type
// holding such a value would be undefined behaviour.
enum KEYPAD_STATUS : int
{
    XK_INIT = 0,
    XK_CONNECTED_24 = 1,
    XK_CONNECTED_80 = 2,
    XK_CONNECTED_12JOY = 3,
    XK_ERROR = 4,
    XK_DISCONNECTED = 5
};

static_assert(sizeof(KEYPAD_STATUS) == 4, "KEYPAD_STATUS is a 4-byte enumeration");
