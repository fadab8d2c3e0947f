#pragma once

#include "abi/PieHid.h"
#include "device/IXKeyDevice.h"
#include "device/KeypadStatus.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

struct XKeysDeviceContext;

// The device handler for the Mervak keypads over PI Engineering's HID library.
// It keeps its name on every platform; only the library binding differs.
//
// Threads: the handler lives on the keypad service's worker thread; the library
// calls the data callback on a thread of its own. What the two share is the
// handler's device context, guarded by a lock private to the device layer
// (device/XKeysDevice_p.h).
class XKeysDeviceWin : public QObject, public IXKeyDevice
{
    Q_OBJECT
    Q_INTERFACES(IXKeyDevice)

public:
    explicit XKeysDeviceWin(QObject* parent);
    ~XKeysDeviceWin() override;

    bool connectDevice() override;
    void closeDevice() override;
    bool writeData(quint8 command, quint8 param1, quint8 param2, quint8 param3,
                   quint8 param4) override;
    void setLEDState(quint32 type, quint8 status) override;
    void setKeyLED(quint8 ledIndex, quint8 status) override;
    void setKeyLEDState(bool bank1, bool bank2, quint8 keyIndex, quint8 status) override;
    void setBacklightIntensity(quint8 bank1Intensity, quint8 bank2Intensity) override;
    void turnOffRowsOfBacklights(bool bank1, bool bank2) override;
    void setAllKeyLEDState(bool bank1, bool bank2, quint32 status) override;

    void resetLights(quint8 led6State, quint8 led7State);

    // Test seams for the two waits of closeDevice (250 ms each in the
    // product): their length, back to the product's, and the function that
    // makes them (a sleep of the calling thread; null restores it).
    static void setCloseWaitMilliseconds(int ms);
    static void resetCloseWait();
    using CloseWaitFunction = void (*)(int milliseconds);
    static void setCloseWaitFunction(CloseWaitFunction wait);

signals:
    void keyPressed(int index);
    void keyReleased(int index);
    void joystickEvent(int x, int y, int z);
    void connectStatus(KEYPAD_STATUS state, QString info);

private:
    // One light operation called from outside, with every report it sends
    // (XKeysOutputReports.cpp).
    class OutputCommand;

    // The data callback (XKeysInputReports.cpp) works on the context of the
    // current handler. It emits keyPressed, keyReleased, joystickEvent and the
    // unplugging's connectStatus on the library's thread (or, for input that
    // came in during connectDevice, on the handler's) with the device lock held, so
    // the handler cannot be destroyed under it. Receivers connect queued; a
    // direct receiver must not call back into the handler.
    friend uint32_t PIE_API deviceDataCallback(uint8_t* data, uint32_t handle, uint32_t error);

    // The steps of connectDevice (XKeysDeviceWin.cpp).
    struct Attempt;
    enum class RecordOutcome;
    RecordOutcome tryRecord(const PieDeviceRecord& record, Attempt& attempt);
    void announceConnection(uint32_t keypadHandle, KEYPAD_STATUS connected);
    void failAttempt(const Attempt& attempt);

    // The handler's state: the connection it shares with the data callback,
    // and its output (device/XKeysDevice_p.h).
    const std::unique_ptr<XKeysDeviceContext> context;
};
