#pragma once

#include "KeypadStatus.h"

#include <cstdint>

// The three Mervak keypad models, recognised by their USB product id.
struct KeypadModel
{
    uint32_t productId;
    KEYPAD_STATUS connectedStatus;
    const char* foundText; // the "Found Device" log text
    int keyColumns;
    int rowsPerColumn;
};

namespace KeypadModels {

constexpr uint32_t ProductMV24 = 1029;
constexpr uint32_t ProductMV80 = 1089;
constexpr uint32_t ProductMV12 = 1065;

// The model with this product id, or null for any other device.
const KeypadModel* byProductId(uint32_t productId);

// Key columns the input reports carry for a handler with this status:
// ten on the MV-80, four for every other status.
inline int inputColumns(KEYPAD_STATUS status)
{
    return status == XK_CONNECTED_80 ? 10 : 4;
}

// Bank 2 key LEDs follow those of bank 1 at 8 x the number of key columns.
inline int bank2Offset(KEYPAD_STATUS status)
{
    return 8 * inputColumns(status);
}

// Rows per column of the key grid lit by setAllKeyLEDState; any status that
// names no MV-80 or MV-24 is treated as the MV-12's grid.
inline int gridRows(KEYPAD_STATUS status)
{
    switch (status) {
    case XK_CONNECTED_80:
        return 8;
    case XK_CONNECTED_24:
        return 6;
    default:
        return 3;
    }
}

} // namespace KeypadModels
