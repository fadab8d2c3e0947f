/*
 * Decodes output reports one by one into the stored light state that the getters read. A report
 * that cannot be used raises the ignored count and leaves the lights as they were, yet still
 * counts as applied. The getters take banks 1 and 2, the storage uses 0 and 1.
 */
#include "host/KeypadLights.h"

KeypadLights::KeypadLights(const KeypadModel& model) : m_model(&model) {}

void KeypadLights::apply(const uint8_t* report, size_t length)
{
    ++m_applied;
    namespace Bytes = MervakProtocol::OutputReport;
    // Both parameter bytes must be present for every command, even one that reads none or just one
    // of them.
    if (length < size_t(Bytes::FirstParameterByte + 2)) {
        ++m_ignored;
        return;
    }
    const int first = report[Bytes::FirstParameterByte];
    const int second = report[Bytes::FirstParameterByte + 1];
    switch (report[Bytes::CommandByte]) {
    case KeyLed: {
        // With an offset of 32, LED number 37 would give bank index 1 and key 5; numbers that fall
        // on no key fail hasKey before they can index the array.
        const int bank = first < m_model->bank2Offset ? 0 : 1;
        const int key = first - bank * m_model->bank2Offset;
        if (!m_model->hasKey(key)) {
            ++m_ignored;
            return;
        }
        m_keys[bank][key] = second;
        return;
    }
    case BankOff:
        if (first > 1) {
            ++m_ignored;
            return;
        }
        m_keys[first].fill(0);
        return;
    case IndicatorLed:
        if (first == MervakProtocol::IndicatorLed6)
            m_led6 = second;
        else if (first == MervakProtocol::IndicatorLed7)
            m_led7 = second;
        else
            ++m_ignored;
        return;
    case Intensity:
        m_intensity1 = first;
        m_intensity2 = second;
        return;
    case JoystickInit:
    case ResetLights:
        return;
    default:
        ++m_ignored;
        return;
    }
}

int KeypadLights::keyLed(int bank, int keyIndex) const
{
    if ((bank != 1 && bank != 2) || !m_model->hasKey(keyIndex))
        return 0;
    return m_keys[bank - 1][keyIndex];
}

int KeypadLights::indicatorLed(int number) const
{
    return number == MervakProtocol::IndicatorLed6   ? m_led6
           : number == MervakProtocol::IndicatorLed7 ? m_led7
                                                     : 0;
}

int KeypadLights::intensity(int bank) const
{
    return bank == 1 ? m_intensity1 : bank == 2 ? m_intensity2 : Unset;
}
