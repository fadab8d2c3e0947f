#pragma once

#include "IXKeyDevice.h"
#include "KeypadStatus.h"

#include <QObject>
#include <QString>

#include <cstdint>

// The device handler for the Mervak keypads over PI Engineering's HID library.
// It keeps its name on every platform; only the library binding differs.
//
// Threads: the handler lives on the keypad service's worker thread; the library
// calls deviceDataCallback on a thread of its own. The fields the two share are
// guarded by a lock private to the device layer (see DeviceSharedState.h).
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
    // Keys a handler tracks: one byte per key index, 1 pressed, 0 released.
    static constexpr int KeyCount = 128;

    // One light operation called from outside, with every report it sends:
    // once the library refuses one of them, the error is logged once and the
    // rest of the operation sends nothing (XKeysOutputReports.cpp).
    class OutputCommand;

    // The data callback (DeviceDataCallback.cpp) reaches the guarded fields
    // through this. It emits keyPressed, keyReleased, joystickEvent and the
    // unplugging's connectStatus on the library's thread (or, for input that
    // came in during connectDevice, on the handler's) with deviceLock held,
    // so the handler cannot be destroyed under it. Receivers connect queued;
    // a direct receiver must not call back into the handler.
    friend struct DeviceDataCallbackAccess;

    // What a connection attempt puts in place before it registers the data
    // callback, and puts back when the registration fails (XKeysDeviceWin.cpp).
    struct ConnectionState;
    // Both with deviceLock held.
    ConnectionState connectionState() const;
    void setConnectionState(const ConnectionState& state);

    // The end of a successful connection attempt: the keypad set up and
    // announced, then the input that came in meanwhile.
    void announceConnection(uint32_t keypadHandle, KEYPAD_STATUS connected);

    // Guarded by deviceLock (DeviceSharedState.h): the data callback reads and
    // writes them on the library's thread.
    int32_t handle;       // open keypad, -1 when none
    int32_t writeLength;  // output report length in bytes
    KEYPAD_STATUS status; // last status set; 1 to 3 name the connected model
    int32_t lastX;        // last joystick X reported
    int32_t lastY;        // last joystick Y reported
    int32_t lastZ;        // last raw twist byte seen
    uint8_t keyStates[KeyCount];
    // While connectDevice has registered the callback but not yet announced
    // the connection, the callback leaves the reports in the library and only
    // notes an unplugging; connectDevice then handles both itself.
    bool inputHeld;
    bool unplugHeld;

    // Only the handler's own thread writes output reports: no lock.
    int outputCommandDepth; // light operations in progress, nested
    bool outputRefused;     // a report of the outermost one was refused
};
