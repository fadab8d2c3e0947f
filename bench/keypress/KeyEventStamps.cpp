#include "bench/keypress/KeyEventStamps.h"

void KeyEventStamps::reset()
{
    count.store(0, std::memory_order_relaxed);
    emitted.store(0, std::memory_order_relaxed);
    outOfOrder.store(0, std::memory_order_relaxed);
    expectDown = true;
}

void KeyEventStamps::record(const AirStandin::StatusEvent& event)
{
    const bool down = event.code == "KeyDownEvent";
    if (!down && event.code != "KeyUpEvent")
        return;
    const Clock::time_point now = Clock::now();
    // Reports alternate between key 0 down and key 0 up.
    if (down != expectDown || event.level != "KeyIndex=0")
        outOfOrder.fetch_add(1, std::memory_order_relaxed);
    expectDown = !down;
    const std::size_t n = count.load(std::memory_order_relaxed);
    stamps[n % Capacity] = now;
    count.store(n + 1, std::memory_order_release);
}

void KeyEventStamps::recordEmission()
{
    const std::size_t n = emitted.load(std::memory_order_relaxed);
    emissions[n % Capacity] = Clock::now();
    emitted.store(n + 1, std::memory_order_release);
}

bool KeyEventStamps::waitFor(std::size_t n, int timeoutMs) const
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (seen() < n) {
        if (Clock::now() > deadline)
            return false;
    }
    return true;
}
