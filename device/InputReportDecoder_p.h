// The decoding of one input report, without locks, signals or logging: report
// bytes and the state left by the reports before it in, key changes and the
// joystick event out. The data callback runs it under the device lock.
#pragma once

#include "abi/MervakProtocol.h"

#include <cstdint>

namespace InputReportDecoder {

// Bytes of a report the decoding reads: 0 to 16. The buffer handed in holds at
// least this many.
constexpr int DecodedBytes = MervakProtocol::InputReport::DecodedBytes;
// Key columns of the largest model, the MV-80.
constexpr int MaxKeyColumns = MervakProtocol::MaxKeyColumns;

struct KeyChange
{
    int index;    // 8 x column + bit
    bool pressed; // false: released
};

// The keys that changed in one report, in increasing index order.
struct KeyChanges
{
    int count = 0;
    KeyChange changes[8 * MaxKeyColumns];
};

// Compares the key columns (bytes 3 to 3 + columns - 1, at most MaxKeyColumns)
// with keyStates (one byte per key index, 1 pressed, 0 released), stores the
// new state there and returns what changed.
KeyChanges decodeKeys(const uint8_t* report, int columns, uint8_t* keyStates);

// What the MV-12's joystick decoding remembers from one report to the next:
// of the handler's keypad, its position, and of the whole process, the twist.
// The decoding works on both where they are kept.
struct JoystickPosition
{
    int32_t lastX; // last X reported
    int32_t lastY; // last Y reported
    int32_t lastZ; // last raw twist byte seen
};

struct TwistState
{
    bool twistActive;         // a twist is in progress
    int32_t lastJoystickTime; // time stamp of the last joystick report
};

struct JoystickEvent
{
    bool send; // false: the report changes nothing the application hears of
    int x;
    int y;
    int z; // twist direction: +1, -1 or 0
};

// The MV-12's joystick bytes of one report: X, Y and the twist counter in
// bytes 7 to 9, a big-endian time stamp in bytes 13 to 16; byte 2 = 2 marks a
// report that only sets the reference values. Updates both states.
JoystickEvent decodeJoystick(const uint8_t* report, JoystickPosition& position, TwistState& twist);

// A joystick byte: 0 to 128 as they are, 129 to 255 as negative values.
inline int joystickAxis(uint8_t value)
{
    return value <= 128 ? value : value - 256;
}

} // namespace InputReportDecoder
