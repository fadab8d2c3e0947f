#pragma once

#include <QtGlobal>

// How the light commands of the AIR application, which arrive as unsigned
// 32-bit numbers, become the arguments of the device handler. Nothing is
// refused: an out-of-range value is folded onto a value the keypad knows.
namespace LightCommandArguments {

// LED state: 1 (on) and 2 (blinking) pass, everything else is 0 (off).
inline quint8 ledState(uint status)
{
    return (status == 1 || status == 2) ? static_cast<quint8>(status) : quint8(0);
}

// Indicator LED selector: 1 picks the one LED, every other value the other.
inline quint32 ledSelector(uint type)
{
    return type == 1 ? 1u : 0u;
}

// Bank flags: any value other than 0 means the bank is addressed.
inline bool bankSelected(uint bank)
{
    return bank != 0;
}

// Key indices and intensities are bytes on the wire: the low 8 bits count.
inline quint8 lowByte(uint value)
{
    return static_cast<quint8>(value & 0xFFu);
}

} // namespace LightCommandArguments
