/*
 * Stamps key events and signal emissions into two rings that another thread can read while they
 * fill. Each counter is raised with release order after its slot is written, so a reader that
 * loads the counter first finds the stamp in place. The counters are loaded and stored in separate
 * steps, which allows one writing thread per ring.
 */
#include "bench/keypress/KeyEventStamps.h"

void KeyEventStamps::reset()
{
    count.store(0, std::memory_order_relaxed);
    emitted.store(0, std::memory_order_relaxed);
    outOfOrder.store(0, std::memory_order_relaxed);
    expectDown.store(true, std::memory_order_relaxed);
}

void KeyEventStamps::record(const AirStandin::StatusEvent& event)
{
    const bool down = event.code == "KeyDownEvent";
    if (!down && event.code != "KeyUpEvent")
        return;
    const Clock::time_point now = Clock::now();
    // Reports alternate between key 0 down and key 0 up.
    if (down != expectDown.load(std::memory_order_relaxed) || event.level != "KeyIndex=0")
        outOfOrder.fetch_add(1, std::memory_order_relaxed);
    // Follows the event just seen, so a lost release costs one mismatch: down, down, up counts 1,
    // not 2.
    expectDown.store(!down, std::memory_order_relaxed);
    const std::size_t n = count.load(std::memory_order_relaxed);
    write(stamps, n, now);
    count.store(n + 1, std::memory_order_release);
}

void KeyEventStamps::recordEmission()
{
    const std::size_t n = emitted.load(std::memory_order_relaxed);
    write(emissions, n, Clock::now());
    emitted.store(n + 1, std::memory_order_release);
}

Clock::time_point KeyEventStamps::read(const Ring& ring, std::size_t n)
{
    return Clock::time_point(Clock::duration(ring[n % Capacity].load(std::memory_order_relaxed)));
}

void KeyEventStamps::write(Ring& ring, std::size_t n, Clock::time_point when)
{
    // Numbers keep growing while slots repeat: with 1048576 slots, number 1048576 overwrites
    // number 0.
    ring[n % Capacity].store(when.time_since_epoch().count(), std::memory_order_relaxed);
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
