// The Mervak keypads' protocol, once for everyone who speaks it: the models
// and their key grids, the bytes of an input report, the command bytes and the
// layout of an output report, and the form of the extension's log lines as
// the application reads them. The device handler reads it,
// and so do the demo host and the virtual HID library, which play the keypad;
// no Qt, nothing but constants and constant look-ups. The tests keep their own
// literal numbers, as a check on this header that does not read it.
//
// The ActionScript library restates the facts it needs (the status and model
// names, the event codes, the log line's levels); tests/tree's
// tree_protocol_facts compares them with this header.
#pragma once

#include <cstdint>

namespace MervakProtocol {

// ---- The models ------------------------------------------------------------

// A key's index is 8 x column + row; a column has at most 8 rows.
constexpr int RowsPerColumnByte = 8;

struct Model
{
    uint32_t productId;     // USB product id
    const char* name;       // "MV-80", as the application hears it
    const char* statusName; // "XK_CONNECTED_80", the status event once it connects
    int status;             // that status's value
    int keyColumns;         // one byte of an input report each
    int rowsPerColumn;      // keys of a column (its low bits)
    bool joystick;          // joystick and twist in bytes 7 to 16
};

inline constexpr Model Models[] = {
    {1029, "MV-24", "XK_CONNECTED_24", 1, 4, 6, false},
    {1089, "MV-80", "XK_CONNECTED_80", 2, 10, 8, false},
    {1065, "MV-12", "XK_CONNECTED_12JOY", 3, 4, 3, true},
};

// The model with this product id, or null for any other device.
constexpr const Model* modelByProductId(uint32_t productId)
{
    for (const Model& model : Models) {
        if (model.productId == productId)
            return &model;
    }
    return nullptr;
}

constexpr int maxKeyColumns()
{
    int most = 0;
    for (const Model& model : Models)
        most = model.keyColumns > most ? model.keyColumns : most;
    return most;
}

// Key column bytes of the largest model, the MV-80.
constexpr int MaxKeyColumns = maxKeyColumns();
// Key states a handler tracks and LED indices a bank has: one per key index of
// a 16-column grid, room for every model.
constexpr int KeyCount = 128;
static_assert(KeyCount >= RowsPerColumnByte * MaxKeyColumns,
              "every key index of the largest model has its state");

// Bank 2 key LEDs follow those of bank 1 at 8 x the number of key columns.
constexpr int bank2Offset(const Model& model)
{
    return RowsPerColumnByte * model.keyColumns;
}

// ---- Input reports ---------------------------------------------------------

namespace InputReport {

// Byte 2 holding ReferenceOnlyMark: the report only sets the joystick's
// reference values.
constexpr int MarkByte = 2;
constexpr uint8_t ReferenceOnlyMark = 2;
// Key column c in byte FirstColumnByte + c, bit b for the key 8 x c + b.
constexpr int FirstColumnByte = 3;
// The MV-12's joystick: X and Y (0 to 128 as they are, 129 to 255 negative),
// the twist counter, and a time stamp, most significant byte first.
constexpr int JoystickXByte = 7;
constexpr int JoystickYByte = 8;
constexpr int TwistByte = 9;
constexpr int TimestampByte = 13; // bytes 13 to 16
constexpr int TimestampBytes = 4;
// Bytes of a report the decoding reads: 0 to 16.
constexpr int DecodedBytes = TimestampByte + TimestampBytes;
static_assert(FirstColumnByte + MaxKeyColumns <= DecodedBytes, "the key columns are read");

} // namespace InputReport

// ---- Output reports --------------------------------------------------------

namespace OutputReport {

// Byte 0 is the report id (0), byte 1 the command, bytes 2 to 5 its four
// parameters; the rest, to the keypad's output report length, is zeros.
constexpr int CommandByte = 1;
constexpr int FirstParameterByte = 2;
constexpr int ParameterCount = 4;
constexpr int MinimumLength = FirstParameterByte + ParameterCount;

} // namespace OutputReport

// Byte 1 of an output report.
enum Command : uint8_t
{
    CommandJoystickInit = 177,    // sent once when an MV-12 connects
    CommandIndicatorLed = 179,    // LED 6 or 7, state
    CommandResetBacklights = 180, // 20
    CommandKeyLed = 181,          // key LED index, state
    CommandBankOff = 182,         // bank number: 0 for bank 1, 1 for bank 2
    CommandIntensity = 187        // bank 1 intensity, bank 2 intensity
};

// The indicator LEDs CommandIndicatorLed sets.
constexpr int IndicatorLed6 = 6;
constexpr int IndicatorLed7 = 7;

// ---- The log line, as the application reads it ------------------------------

// A log line: the level name padded to LevelNameLength characters, a space,
// the local time stamp in TimestampFormat (QDateTime's notation), a space,
// then the message.
namespace LogLine {

inline constexpr const char* LevelNames[] = {"TRACE", "DEBUG", "INFO ", "WARN ", "ERROR", "FATAL"};
constexpr int LevelNameLength = 5;
inline constexpr char TimestampFormat[] = "yyyy-MM-ddThh:mm:ss.zzz";
constexpr int TimestampLength = int(sizeof TimestampFormat) - 1;
constexpr char Separator = ' ';

} // namespace LogLine

} // namespace MervakProtocol
