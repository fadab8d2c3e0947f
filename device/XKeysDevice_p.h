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
// and this header holds what they share: the device context, the command bytes
// and the model table.
#pragma once

#include "abi/PieHid.h"
#include "device/InputReportDecoder.h"
#include "device/KeypadStatus.h"

#include <cstdint>
#include <mutex>

class XKeysDeviceWin;

// ---- The device context ----------------------------------------------------

// Keys a handler tracks: one byte per key index, 1 pressed, 0 released.
constexpr int KeyCount = 128;
static_assert(KeyCount >= 8 * InputReportDecoder::MaxKeyColumns,
              "every key index of the largest model has its state");

// One handler's connection: everything of it that the data callback shares
// with the handler. The handler's thread and the library's read and write it
// with deviceLock held; only the handler's thread writes `handle`, so that
// thread alone may read `handle` without the lock.
struct XKeysDeviceContext
{
    int32_t handle = -1;                    // open keypad, -1 when none
    int32_t writeLength = 0;                // output report length in bytes
    KEYPAD_STATUS status = XK_DISCONNECTED; // last status set; 1 to 3 name the model
    int32_t lastX = 0;                      // last joystick X reported
    int32_t lastY = 0;                      // last joystick Y reported
    int32_t lastZ = 0;                      // last raw twist byte seen
    uint8_t keyStates[KeyCount] = {};
    // While connectDevice has registered the callback but not yet announced
    // the connection, the callback leaves the reports in the library and only
    // notes an unplugging; connectDevice then handles both itself.
    bool inputHeld = false;
    bool unplugHeld = false;
};

// One set for the whole process, shared by every handler and the data
// callback, all guarded by deviceLock.
//
// deviceLock also guards every handler's XKeysDeviceContext. It belongs to the
// device layer alone and is never held across a library call that could call
// back synchronously (pieFetchReport inside the callback is the one library
// call made under it). Lock order: deviceLock may be held while a line is
// logged, never taken while the logger's lock is held.
extern std::mutex deviceLock;
// The most recently constructed handler; cleared when that handler is destroyed.
extern XKeysDeviceWin* currentDevice;
// A joystick twist is in progress; no connection resets it.
extern bool twistActive;
// Time stamp of the last joystick report; 0 after every successful connection.
extern int32_t lastJoystickTime;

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

// ---- The model table -------------------------------------------------------

// The three Mervak keypad models, recognised by their USB product id. The key
// grid drives the input decoding (columns), the LED numbering of bank 2 and
// the keys that setAllKeyLEDState lights (columns and rows).
struct KeypadModel
{
    uint32_t productId;
    KEYPAD_STATUS connectedStatus;
    const char* foundText; // the "Found Device" log text
    int keyColumns;
    int rowsPerColumn;
};

namespace KeypadModels {

// The MV-24 text has no blank after the colon; the other two have one.
inline constexpr KeypadModel Table[] = {
    {1029, XK_CONNECTED_24, "Found Device:Mervak MV-24, PID=1029 (PID #1)", 4, 6},
    {1089, XK_CONNECTED_80, "Found Device: Mervak MV-80, PID=1089 (PID #1)", 10, 8},
    {1065, XK_CONNECTED_12JOY, "Found Device: Mervak MV-12 Joystick, PID=1065 (PID #1)", 4, 3},
};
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
    return 8 * model.keyColumns;
}

constexpr int maxKeyColumns()
{
    int most = 0;
    for (const KeypadModel& model : Table)
        most = model.keyColumns > most ? model.keyColumns : most;
    return most;
}
static_assert(maxKeyColumns() == InputReportDecoder::MaxKeyColumns,
              "the decoder's key columns are the largest model's");

} // namespace KeypadModels
