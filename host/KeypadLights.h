// The lights of one keypad as its output reports leave them: each key's
// backlight in both banks, the indicator LEDs 6 and 7 and the backlight
// intensities. Fed one output report at a time, in the order they were sent.
#pragma once

#include "abi/MervakProtocol.h"
#include "host/KeypadModel.h"

#include <array>
#include <cstddef>
#include <cstdint>

class KeypadLights
{
public:
    // The keypads' commands (abi/MervakProtocol.h), by what they do to the picture.
    enum Command : uint8_t
    {
        JoystickInit = MervakProtocol::CommandJoystickInit,   // no light change
        IndicatorLed = MervakProtocol::CommandIndicatorLed,   // LED number (6 or 7), state
        ResetLights = MervakProtocol::CommandResetBacklights, // no light change by itself
        KeyLed = MervakProtocol::CommandKeyLed,               // LED index, state
        BankOff = MervakProtocol::CommandBankOff,             // bank number: 0 bank 1, 1 bank 2
        Intensity = MervakProtocol::CommandIntensity          // bank 1 intensity, bank 2 intensity
    };
    static constexpr int Unset = -1; // intensity never sent

    explicit KeypadLights(const KeypadModel& model);

    // Output report: byte 0 report id, byte 1 command, bytes 2.. parameters.
    void apply(const uint8_t* report, size_t length);

    const KeypadModel& model() const { return *m_model; }
    // LED state as sent (0 off, 1 on, 2 flashing; other values kept as they are).
    // bank is 1 or 2; keys the model does not have read 0.
    int keyLed(int bank, int keyIndex) const;
    int indicatorLed(int number) const; // 6 or 7
    int intensity(int bank) const;      // Unset until a report sets it
    size_t appliedCount() const { return m_applied; }
    // Reports that changed nothing the picture shows: unknown commands, LED
    // indices of no key, indicator numbers other than 6 and 7, short reports.
    size_t ignoredCount() const { return m_ignored; }

private:
    static constexpr int MaxKeys = MervakProtocol::KeyCount;

    const KeypadModel* m_model;
    std::array<std::array<int, MaxKeys>, 2> m_keys{};
    int m_led6 = 0;
    int m_led7 = 0;
    int m_intensity1 = Unset;
    int m_intensity2 = Unset;
    size_t m_applied = 0;
    size_t m_ignored = 0;
};
