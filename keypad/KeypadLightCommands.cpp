// Light commands of the keypad manager. They are carried out only while a
// keypad is reported connected; otherwise they are dropped, not kept for later.
#include "keypad/KeypadManager.h"

#include "QsLog/QsLog.h"
#include "device/XKeysDeviceWin.h"
#include "keypad/LightCommandArguments_p.h"

using namespace LightCommandArguments;

bool KeypadManager::isKeypadConnected() const
{
    return device != nullptr && connectedModel >= 1 && connectedModel <= 3;
}

// The trace lines show the bank, key and intensity arguments as received and the
// LED selector and state as passed on.

void KeypadManager::setLEDState(uint type, uint status)
{
    if (!isKeypadConnected())
        return;
    const quint32 selector = ledSelector(type);
    const quint8 state = ledState(status);
    QLOG_TRACE() << "setLEDState" << static_cast<int>(selector) << static_cast<int>(state);
    device->setLEDState(selector, state);
}

void KeypadManager::setKeyLEDState(uint bank1, uint bank2, uint keyIndex, uint status)
{
    if (!isKeypadConnected())
        return;
    const quint8 state = ledState(status);
    QLOG_TRACE() << "setKeyLEDState" << bank1 << bank2 << keyIndex << static_cast<int>(state);
    device->setKeyLEDState(bankSelected(bank1), bankSelected(bank2), lowByte(keyIndex), state);
}

void KeypadManager::setAllKeyLEDState(uint bank1, uint bank2, uint status)
{
    if (!isKeypadConnected())
        return;
    const quint8 state = ledState(status);
    QLOG_TRACE() << "setAllKeyLEDState" << bank1 << bank2 << static_cast<int>(state);
    device->setAllKeyLEDState(bankSelected(bank1), bankSelected(bank2), state);
}

void KeypadManager::setBacklightIntensity(uint bank1Intensity, uint bank2Intensity)
{
    if (!isKeypadConnected())
        return;
    QLOG_TRACE() << "setBacklightIntensity" << bank1Intensity << bank2Intensity;
    device->setBacklightIntensity(lowByte(bank1Intensity), lowByte(bank2Intensity));
}

void KeypadManager::turnOffRowsOfBacklights(uint bank1, uint bank2)
{
    if (!isKeypadConnected())
        return;
    QLOG_TRACE() << "turnOffRowsOfBacklights" << bank1 << bank2;
    device->turnOffRowsOfBacklights(bankSelected(bank1), bankSelected(bank2));
}
