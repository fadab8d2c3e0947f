/*
 * Lets a caller drive a keypad through pure virtual calls without knowing the implementing class;
 * the interface id at the end lets qobject_cast find it on a QObject that names it in
 * Q_INTERFACES.
 */
#pragma once

#include <QtGlobal>
#include <QtPlugin>

// A Mervak keypad as the keypad service drives it.
class IXKeyDevice
{
public:
    virtual bool connectDevice() = 0;
    virtual void closeDevice() = 0;
    virtual bool writeData(quint8 command, quint8 param1, quint8 param2, quint8 param3,
                           quint8 param4) = 0;
    virtual void setLEDState(quint32 type, quint8 status) = 0;
    virtual void setKeyLED(quint8 ledIndex, quint8 status) = 0;
    virtual void setKeyLEDState(bool bank1, bool bank2, quint8 keyIndex, quint8 status) = 0;
    virtual void setBacklightIntensity(quint8 bank1Intensity, quint8 bank2Intensity) = 0;
    virtual void turnOffRowsOfBacklights(bool bank1, bool bank2) = 0;
    virtual void setAllKeyLEDState(bool bank1, bool bank2, quint32 status) = 0;
    // Virtual, so deleting through an interface pointer runs the implementation's destructor.
    virtual ~IXKeyDevice() {}
};

#define IXKeyDevice_iid "MervakANE.IXKeyDevice/1.0"
Q_DECLARE_INTERFACE(IXKeyDevice, IXKeyDevice_iid)
