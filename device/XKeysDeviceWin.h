#pragma once

#include "IXKeyDevice.h"
#include "KeypadStatus.h"

#include <QObject>
#include <QString>

// The device handler for the Mervak keypads over PI Engineering's HID library.
// It keeps its name on every platform; only the library binding differs.
//
// Threads: the handler lives on the keypad service's worker thread; the library
// calls deviceDataCallback on a thread of its own. The fields the two share are
// guarded by a lock private to the device layer (see XKeysDeviceWin.cpp).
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

    // Test seam: the two waits of closeDevice (250 ms each in the product).
    static void setCloseWaitMilliseconds(int ms);

signals:
    void keyPressed(int index);
    void keyReleased(int index);
    void joystickEvent(int x, int y, int z);
    void connectStatus(KEYPAD_STATUS state, QString info);

    // Private part: the device helper completes it (fields of the handler,
    // friends for the data callback). The public interface above is fixed.
};
