// The three keypad models as the demo host plays them: script name, product id,
// key grid and the LED number offset of the second backlight bank, all but
// the script name from the keypads' protocol (abi/MervakProtocol.h).
#pragma once

#include <cstdint>
#include <string>

struct KeypadModel
{
    const char* scriptName; // "mv80"
    const char* title;      // "MV-80"
    uint32_t productId;
    int columns;
    int rows;
    int bank2Offset; // LED number of key 0 in bank 2
    bool hasJoystick;

    int keysPerBank() const { return columns * rows; }
    // Key index = 8 x column + row; only the keys the model has.
    bool hasKey(int index) const { return index >= 0 && index / 8 < columns && index % 8 < rows; }
    std::string keyRangeText() const;
};

// Null when the name is none of mv24, mv80, mv12.
const KeypadModel* keypadModelByName(const std::string& scriptName);
const char* keypadModelNames(); // "mv24, mv80 or mv12"
