// Arrival times of key events at the AIR runtime stand-in, written by its
// listener on the manager's thread, and the times the device handler emitted
// the key signals, on the HID library's thread.
#pragma once

#include "bench/keypress/LatencyClock.h"
#include "standins/air/AirStandin.h"

#include <atomic>
#include <cstddef>
#include <vector>

class KeyEventStamps
{
public:
    static constexpr std::size_t Capacity = 1 << 20;

    void reset();

    void record(const AirStandin::StatusEvent& event);
    void recordEmission();

    std::size_t seen() const { return count.load(std::memory_order_acquire); }
    Clock::time_point at(std::size_t n) const { return read(stamps, n); }
    std::size_t emissionCount() const { return emitted.load(std::memory_order_acquire); }
    Clock::time_point emittedAt(std::size_t n) const { return read(emissions, n); }
    std::size_t misordered() const { return outOfOrder.load(std::memory_order_relaxed); }

    // Waits (spinning: the latency is the quantity measured) until `n` events
    // were seen, at most `timeoutMs`. False on time-out.
    bool waitFor(std::size_t n, int timeoutMs) const;

private:
    using Ring = std::vector<std::atomic<Clock::rep>>;
    static Clock::time_point read(const Ring& ring, std::size_t n);
    static void write(Ring& ring, std::size_t n, Clock::time_point when);

    Ring stamps = Ring(Capacity);
    Ring emissions = Ring(Capacity);
    std::atomic<std::size_t> emitted{0};
    std::atomic<std::size_t> count{0};
    std::atomic<std::size_t> outOfOrder{0};
    std::atomic<bool> expectDown{true};
};
