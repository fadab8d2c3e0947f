// What the Error line says of a keypad the HID library could not open, from the
// open call's result: outside Windows, a keypad this user may not open (our
// libpiehid.so.1's PieHid::OpenPermissionDenied) names the udev rule that lets
// the user open it and where the rule is; every other failure, and every
// failure on Windows, reads "Error setting up Mervak device".
#pragma once

#include "device/PieHidBinding_p.h"

#include <QString>

#include <cstdint>

QString openFailureText(const PieHid::Api& hid, uint32_t result);
