// Draws a keypad in the terminal: the key grid with each key's two backlights,
// the held keys, the indicator LEDs, the intensities and, on the MV-12, the
// joystick. Plain ASCII, under 80 columns.
#pragma once

#include "host/KeypadLights.h"

#include <set>
#include <string>

struct KeypadPictureExtras
{
    std::set<int> heldKeys;
    bool plugged = true;
    int joystickX = 0;
    int joystickY = 0;
    int twistCounter = 0;
};

std::string drawKeypad(const KeypadLights& lights, const KeypadPictureExtras& extras);
