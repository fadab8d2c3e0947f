// An MV-80 on the virtual HID library, connected to a keypad service running
// on its worker thread, as the extension runs it. Every key event that reaches
// the AIR runtime stand-in is stamped.
#pragma once

#include "bench/keypress/KeyEventStamps.h"
#include "standins/piehid/VirtualPieHid.h"

#include <QThread>

#include <cstddef>
#include <cstdint>

class KeypadManager;

class ConnectedKeypad
{
public:
    static constexpr int WaitLimitMs = 5000;

    ConnectedKeypad();
    ~ConnectedKeypad();
    ConnectedKeypad(const ConnectedKeypad&) = delete;
    ConnectedKeypad& operator=(const ConnectedKeypad&) = delete;

    // Queues the next report: key 0 goes down, then up, and so on.
    bool queueNextReport();

    // What became of the reports queued since the last restart.
    struct Outcome
    {
        std::size_t lost = 0;       // events that never came
        std::size_t misordered = 0; // events not in the order of their reports
    };
    // Lets every report queued so far come through (or `timeoutMs` pass), then
    // starts a clean record with key 0 up.
    Outcome restart(int timeoutMs = WaitLimitMs);

    // Reports queued since the last restart.
    std::size_t queuedSinceRestart() const { return queued - queuedAtRestart; }

    bool ready = false;
    KeyEventStamps stamps;

private:
    int contextHandle = 0;
    QThread worker;
    KeypadManager* manager = nullptr;
    uint8_t press[VPIE_INPUT_REPORT_LENGTH] = {};
    uint8_t release[VPIE_INPUT_REPORT_LENGTH] = {};
    uint32_t pressLength = 0;
    uint32_t releaseLength = 0;
    std::size_t queued = 0;
    std::size_t queuedAtRestart = 0;
};
