// The key-press road, end to end: an input report queued to the virtual HID
// library, decoded by the device handler on the library's delivery thread,
// carried by a queued signal to the keypad manager on its worker thread, and
// handed to FREDispatchStatusEventAsync of the AIR runtime stand-in.
//
// Almost all of that time is two thread wake-ups, so the road is measured
// beside its floor (HandOffFloor: the same two hand-offs with no work), one
// sample of each in turn, and reported as road ÷ floor.
//
//   BM_KeyRoadOverFloor/0     presses back to back: the next report as soon as
//                             the last event arrived
//   BM_KeyRoadOverFloor/1000  isolated presses: 1 ms between them, the threads
//                             asleep when the report comes, as a real key arrives
//   BM_SustainedKeyEvents     bursts of reports queued as fast as possible; key
//                             events per second, and the events that never came
//   BM_DispatchOnly           the manager's own share: slot, payload text,
//                             UTF-8, stand-in event, on the calling thread
//
// The program ends with a table of the road, the floor and their ratios, and
// exits with 1 when a key event was lost or came out of order.
#include "bench/keypress/ConnectedKeypad.h"
#include "bench/keypress/HandOffFloor.h"
#include "bench/keypress/LatencyClock.h"
#include "keypad/KeypadManager.h"
#include "standins/air/AirStandin.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

// Far above any delivery seen, far below anything a person would wait for.
constexpr int PressTimeoutMs = 1000;
// Presses that time out before a latency run gives up.
constexpr std::size_t MaxTimedOutPresses = 10;

ConnectedKeypad* keypad = nullptr;
HandOffFloor* hand_off_floor = nullptr;

struct RoadOverFloor
{
    double roadMedianUs = 0, roadP99Us = 0;
    double floorMedianUs = 0, floorP99Us = 0;
    std::size_t samples = 0;
    std::size_t lost = 0;
};
std::vector<std::pair<std::string, RoadOverFloor>> summaries;   // in the order run
std::size_t lostEvents = 0;
std::size_t misorderedEvents = 0;

void sleepFor(std::chrono::microseconds gap)
{
    if (gap.count() > 0)
        std::this_thread::sleep_for(gap);
}

// One press on the key road: the report queued, its event awaited.
struct RoadSamples
{
    std::vector<double> totalUs;
    std::vector<double> toSignalUs;   // until the handler emitted its signal
    std::size_t timedOut = 0;

    void measureOnce()
    {
        KeyEventStamps& stamps = keypad->stamps;
        const std::size_t seenBefore = stamps.seen();
        const std::size_t emittedBefore = stamps.emissionCount();
        const Clock::time_point queuedAt = Clock::now();
        if (!keypad->queueNextReport() || !stamps.waitFor(seenBefore + 1, PressTimeoutMs)) {
            ++timedOut;
            return;
        }
        totalUs.push_back(microsecondsBetween(queuedAt, stamps.at(seenBefore)));
        if (stamps.emissionCount() > emittedBefore)
            toSignalUs.push_back(microsecondsBetween(queuedAt, stamps.emittedAt(emittedBefore)));
    }
};

struct FloorSamples
{
    std::vector<double> totalUs;
    std::vector<double> toWakeUs;   // until the plain thread woke
    std::size_t timedOut = 0;

    void measureOnce()
    {
        const HandOffFloor::Sample sample = hand_off_floor->measureOnce(PressTimeoutMs);
        if (!sample.arrived) {
            ++timedOut;
            return;
        }
        totalUs.push_back(sample.totalUs);
        toWakeUs.push_back(sample.toWakeUs);
    }
};

void BM_KeyRoadOverFloor(benchmark::State& state)
{
    if (!keypad->ready) {
        state.SkipWithError("keypad did not connect");
        return;
    }
    const std::chrono::microseconds gap(state.range(0));
    keypad->restart();
    RoadSamples road;
    FloorSamples floor;
    road.totalUs.reserve(state.max_iterations);
    floor.totalUs.reserve(state.max_iterations);

    // Each iteration takes one sample of both, first one then the other in
    // turn, so that both see the same machine.
    bool roadFirst = true;
    for (auto _ : state) {
        const std::size_t roadSamples = road.totalUs.size();
        if (roadFirst) {
            sleepFor(gap);
            road.measureOnce();
        }
        sleepFor(gap);
        floor.measureOnce();
        if (!roadFirst) {
            sleepFor(gap);
            road.measureOnce();
        }
        roadFirst = !roadFirst;
        state.SetIterationTime(road.totalUs.size() > roadSamples
                                   ? road.totalUs.back() / 1e6
                                   : PressTimeoutMs / 1e3);
        if (road.timedOut + floor.timedOut > MaxTimedOutPresses) {
            state.SkipWithError("key events or floor hand-offs did not arrive within the time-out");
            break;
        }
    }

    // What never came, counted after the last report had its chance.
    const std::size_t lost = keypad->restart();
    lostEvents += lost;
    misorderedEvents += keypad->stamps.misordered();
    if (road.timedOut + floor.timedOut > MaxTimedOutPresses) {
        std::fprintf(stderr, "%zu key events and %zu floor hand-offs timed out; %zu key events lost\n",
                     road.timedOut, floor.timedOut, lost);
        return;
    }

    RoadOverFloor summary;
    summary.samples = road.totalUs.size();
    summary.lost = lost;
    summary.roadMedianUs = percentile(road.totalUs, 0.50);
    summary.roadP99Us = percentile(road.totalUs, 0.99);
    summary.floorMedianUs = percentile(floor.totalUs, 0.50);
    summary.floorP99Us = percentile(floor.totalUs, 0.99);
    summaries.emplace_back(gap.count() == 0 ? std::string("presses back to back")
                                            : "presses " + std::to_string(gap.count()) + " us apart",
                           summary);

    state.counters["median_us"] = summary.roadMedianUs;
    state.counters["p99_us"] = summary.roadP99Us;
    state.counters["max_us"] = *std::max_element(road.totalUs.begin(), road.totalUs.end());
    state.counters["to_signal_median_us"] = percentile(road.toSignalUs, 0.50);
    state.counters["floor_median_us"] = summary.floorMedianUs;
    state.counters["floor_p99_us"] = summary.floorP99Us;
    state.counters["floor_to_wake_median_us"] = percentile(floor.toWakeUs, 0.50);
    state.counters["median_ratio"] = summary.roadMedianUs / summary.floorMedianUs;
    state.counters["p99_ratio"] = summary.roadP99Us / summary.floorP99Us;
    state.counters["lost"] = double(lost);
    if (keypad->stamps.misordered() != 0)
        state.SkipWithError("key events out of order");
}
BENCHMARK(BM_KeyRoadOverFloor)
    ->ArgName("gap_us")
    ->Arg(0)
    ->Iterations(20000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeyRoadOverFloor)
    ->ArgName("gap_us")
    ->Arg(1000)
    ->Iterations(3000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void BM_SustainedKeyEvents(benchmark::State& state)
{
    if (!keypad->ready) {
        state.SkipWithError("keypad did not connect");
        return;
    }
    const std::size_t burst = std::size_t(state.range(0));
    keypad->restart();
    std::size_t refused = 0;
    std::size_t shortBursts = 0;

    for (auto _ : state) {
        KeyEventStamps& stamps = keypad->stamps;
        const std::size_t before = stamps.seen();
        const Clock::time_point start = Clock::now();
        for (std::size_t i = 0; i < burst; ++i) {
            if (!keypad->queueNextReport())
                ++refused;
        }
        // A burst that does not come through in time is counted, not awaited
        // for ever: what arrived is what the burst delivered.
        if (!stamps.waitFor(before + burst, ConnectedKeypad::WaitLimitMs))
            ++shortBursts;
        const std::size_t arrived = std::min(stamps.seen(), before + burst) - before;
        const Clock::time_point end = arrived > 0 ? stamps.at(before + arrived - 1) : Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }

    const std::size_t queued = keypad->queuedSinceRestart();
    const std::size_t lost = keypad->restart();
    lostEvents += lost;
    misorderedEvents += keypad->stamps.misordered();
    state.counters["key_events_per_s"] =
        benchmark::Counter(double(queued - lost), benchmark::Counter::kIsRate);
    state.counters["lost"] = double(lost);
    state.counters["refused"] = double(refused);
    state.counters["short_bursts"] = double(shortBursts);
    if (keypad->stamps.misordered() != 0)
        state.SkipWithError("key events out of order");
}
BENCHMARK(BM_SustainedKeyEvents)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

// The manager's own work for one key event, without any thread hand-over: the
// slot is called as the event loop calls it for a queued signal.
void BM_DispatchOnly(benchmark::State& state)
{
    int contextHandle = 0;
    KeypadManager manager(&contextHandle);
    const int slot = manager.metaObject()->indexOfMethod("onKeyPressed(int)");
    int index = 0;
    for (auto _ : state) {
        void* args[] = {nullptr, &index};
        QMetaObject::metacall(&manager, QMetaObject::InvokeMetaMethod, slot, args);
        index = (index + 1) % 80;
    }
}
BENCHMARK(BM_DispatchOnly);

void printSummary()
{
    std::printf("\n%-32s %9s %9s %9s %9s %8s %8s %6s\n", "key road / floor (us)", "median",
                "floor", "p99", "floor", "median", "p99", "lost");
    std::printf("%-32s %9s %9s %9s %9s %8s %8s %6s\n", "", "", "", "", "", "ratio", "ratio", "");
    for (const auto& [name, s] : summaries)
        std::printf("%-32s %9.1f %9.1f %9.1f %9.1f %8.2f %8.2f %6zu\n", name.c_str(),
                    s.roadMedianUs, s.floorMedianUs, s.roadP99Us, s.floorP99Us,
                    s.roadMedianUs / s.floorMedianUs, s.roadP99Us / s.floorP99Us, s.lost);
    std::printf("key events lost: %zu, out of order: %zu\n", lostEvents, misorderedEvents);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    // The worker thread's event loop needs an application object, as in the host.
    static int appArgc = 1;
    static char appName[] = "bench_keypress";
    static char* appArgv[] = {appName, nullptr};
    QCoreApplication app(appArgc, appArgv);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    int result = 0;
    {
        ConnectedKeypad connected;
        HandOffFloor floor;
        keypad = &connected;
        hand_off_floor = &floor;
        if (!connected.ready)
            result = 1;
        benchmark::RunSpecifiedBenchmarks();
        keypad = nullptr;
        hand_off_floor = nullptr;
    }
    benchmark::Shutdown();
    printSummary();
    if (lostEvents != 0 || misorderedEvents != 0)
        result = 1;
    return result;
}
