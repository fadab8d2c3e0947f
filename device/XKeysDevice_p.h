//
//  Private to device/
//  ------------------
//
// Not part of the device layer's interface: only the device handler's own
// files include this header (and the device tests, which look inside). What
// it holds may change without notice. The interface is XKeysDeviceWin.h and
// IXKeyDevice.h.
//
// The handler is kept in three files, each with one side of it:
//   XKeysDeviceWin.cpp     its life: construction, connection attempts, closing
//   XKeysInputReports.cpp  the input side: the data callback and its decoding
//   XKeysOutputReports.cpp the output side: writeData and the light operations
// and this header holds what they share: the handler's state (its context),
// the process's (one struct for the whole process), the command bytes and the
// model table (both over the keypads' protocol, abi/MervakProtocol.h).
#pragma once

#include "abi/MervakProtocol.h"
#include "abi/PieHid.h"
#include "device/InputReportDecoder_p.h"
#include "device/KeypadStatus.h"

#include <cstdint>
#include <iterator>
#include <mutex>

class XKeysDeviceWin;

// ---- The device context ----------------------------------------------------

// Keys a handler tracks: one byte per key index, 1 pressed, 0 released.
constexpr int KeyCount = MervakProtocol::KeyCount;

// One handler's state. The connection is everything of it that the data
// callback shares with the handler: the handler's thread and the library's
// read and write it with the device lock held; only the handler's thread
// writes `handle`, so that thread alone may read `handle` without the lock.
// The output state is the handler's thread's alone, without the lock.
struct XKeysDeviceContext
{
    int32_t handle = -1;                    // open keypad, -1 when none
    int32_t writeLength = 0;                // output report length in bytes
    KEYPAD_STATUS status = XK_DISCONNECTED; // last status set; 1 to 3 name the model
    InputReportDecoder::JoystickPosition joystick{0, 0, 0}; // decoded in place
    uint8_t keyStates[KeyCount] = {};
    // While connectDevice has registered the callback but not yet announced
    // the connection, the callback leaves the reports in the library and only
    // notes an unplugging; connectDevice then handles both itself.
    bool inputHeld = false;
    bool unplugHeld = false;

    // One light operation called from outside, with every report it sends:
    // once the library refuses one of them, the error is logged once and the
    // rest of the operation sends nothing (XKeysOutputReports.cpp).
    struct Output
    {
        int commandDepth = 0; // light operations in progress, nested
        bool refused = false; // a report of the outermost one was refused
    } output;
};

// What is the whole process's: one for every handler and the data callback.
//
// The lock guards the rest of it and every handler's connection (above). It
// belongs to the device layer alone and is never held across a library call
// that could call back synchronously (pieFetchReport inside the callback is
// the one library call made under it). Lock order: it may be held while a
// line is logged, never taken while the logger's lock is held.
struct DeviceProcessState
{
    std::mutex lock;
    // The most recently constructed handler; cleared when that handler is destroyed.
    XKeysDeviceWin* current = nullptr;
    // The MV-12's twist, decoded in place: whether one is in progress (no
    // connection resets that) and the time stamp of the last joystick report
    // (0 after every successful connection).
    InputReportDecoder::TwistState twist{false, 0};
};
extern DeviceProcessState deviceProcess;

// Registered with the HID library for the open keypad (XKeysInputReports.cpp).
// The library calls it on a thread of its own: error 307 announces the
// unplugging, every other call means input is pending for the handle. Returns
// 1 in every case. connectDevice calls it once itself, for the input held back
// while it connected.
uint32_t PIE_API deviceDataCallback(uint8_t* data, uint32_t handle, uint32_t error);

// Blocks the calling thread for the given time: the product's waits around
// closing (CloseWait.cpp).
void closeWaitSleep(int milliseconds);

// ---- The command bytes -----------------------------------------------------

// Byte 1 of an output report, as the keypads' protocol names them.
using MervakProtocol::Command;
using MervakProtocol::CommandBankOff;
using MervakProtocol::CommandIndicatorLed;
using MervakProtocol::CommandIntensity;
using MervakProtocol::CommandJoystickInit;
using MervakProtocol::CommandKeyLed;
using MervakProtocol::CommandResetBacklights;

// ---- The model table -------------------------------------------------------

// The three Mervak keypad models, recognised by their USB product id, as the
// handler knows them: the protocol's model (product id, key grid) with the
// status that announces it and the "Found Device" text it logs. The key grid
// drives the input decoding (columns), the LED numbering of bank 2 and the
// keys that setAllKeyLEDState lights (columns and rows).
struct KeypadModel
{
    uint32_t productId;
    KEYPAD_STATUS connectedStatus;
    const char* foundText; // the "Found Device" log text
    int keyColumns;
    int rowsPerColumn;
};

namespace KeypadModels {

constexpr bool holds(const char* text, const char* part)
{
    for (; *text; ++text) {
        int i = 0;
        while (part[i] && text[i] == part[i])
            ++i;
        if (!part[i])
            return true;
    }
    return false;
}

// A "Found Device" text names the model and its product id ("MV-80", "PID=1089").
constexpr bool namesModel(const char* text, const MervakProtocol::Model& model)
{
    char pid[16] = {'P', 'I', 'D', '='};
    int digits = 0;
    for (uint32_t rest = model.productId; rest != 0; rest /= 10)
        ++digits;
    uint32_t rest = model.productId;
    for (int i = digits - 1; i >= 0; --i, rest /= 10)
        pid[4 + i] = char('0' + rest % 10);
    return holds(text, model.name) && holds(text, pid);
}

constexpr KeypadModel fromProtocol(const MervakProtocol::Model& model, const char* foundText)
{
    return {model.productId, KEYPAD_STATUS(model.status), foundText, model.keyColumns,
            model.rowsPerColumn};
}

// The MV-24 text has no blank after the colon; the other two have one.
inline constexpr const char* FoundTexts[] = {
    "Found Device:Mervak MV-24, PID=1029 (PID #1)",
    "Found Device: Mervak MV-80, PID=1089 (PID #1)",
    "Found Device: Mervak MV-12 Joystick, PID=1065 (PID #1)",
};

inline constexpr KeypadModel Table[] = {
    fromProtocol(MervakProtocol::Models[0], FoundTexts[0]),
    fromProtocol(MervakProtocol::Models[1], FoundTexts[1]),
    fromProtocol(MervakProtocol::Models[2], FoundTexts[2]),
};
static_assert(std::size(Table) == std::size(MervakProtocol::Models), "every model in the table");
static_assert(namesModel(FoundTexts[0], MervakProtocol::Models[0]) &&
                  namesModel(FoundTexts[1], MervakProtocol::Models[1]) &&
                  namesModel(FoundTexts[2], MervakProtocol::Models[2]),
              "each \"Found Device\" text names its model and product id");
static_assert(Table[0].connectedStatus == XK_CONNECTED_24 &&
                  Table[1].connectedStatus == XK_CONNECTED_80 &&
                  Table[2].connectedStatus == XK_CONNECTED_12JOY,
              "the protocol's status values are the connection statuses");
// What a status that names no model is read with (a handler that never
// connected, or whose last attempt failed while it kept a keypad open): the
// MV-12's grid, four columns of three keys.
inline constexpr const KeypadModel& ForOtherStatus = Table[2];

// The model with this product id, or null for any other device.
constexpr const KeypadModel* byProductId(uint32_t productId)
{
    for (const KeypadModel& model : Table) {
        if (model.productId == productId)
            return &model;
    }
    return nullptr;
}

// The model a handler's status names; ForOtherStatus for every other status.
constexpr const KeypadModel& byStatus(KEYPAD_STATUS status)
{
    for (const KeypadModel& model : Table) {
        if (model.connectedStatus == status)
            return model;
    }
    return ForOtherStatus;
}

// Bank 2 key LEDs follow those of bank 1 at 8 x the number of key columns.
constexpr int bank2Offset(const KeypadModel& model)
{
    return MervakProtocol::RowsPerColumnByte * model.keyColumns;
}

} // namespace KeypadModels
