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
// The program pins itself, before it starts a thread, to three processors
// (MERVAK_BENCH_CPUS="3,4,5" chooses them; by default the last three it may
// use), so that the road and the floor, sample by sample in turn, run on the
// same cores. It ends with a table of the road, the floor and their ratios,
// how often the road came out below its floor, and the targets; it exits with
// 1 when a key event was lost or came out of order.
#include "bench/common/MachineLoad.h"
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
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// How long one event (or one burst of them) is awaited: far above any
// delivery seen, far below anything a person would wait for.
constexpr int ArrivalTimeoutMs = 1000;
// Time-outs after which a run gives up.
constexpr std::size_t MaxTimeOuts = 10;
// Consecutive sample pairs whose medians are set against each other.
constexpr std::size_t BlockPairs = 500;
// The 99th percentile of presses back to back must stay below this.
constexpr double BackToBackP99TargetUs = 50;

ConnectedKeypad* keypad = nullptr;
HandOffFloor* handOffFloor = nullptr;

struct RoadOverFloor
{
    double roadMedianUs = 0, roadP99Us = 0;
    double floorMedianUs = 0, floorP99Us = 0;
    std::size_t samples = 0;
    std::size_t lost = 0;
    // How often the road came out below its floor: single pairs of samples
    // taken in the same iteration, and blocks of BlockPairs pairs compared
    // by their medians.
    std::size_t pairs = 0, pairsBelow = 0;
    std::size_t blocks = 0, blocksBelow = 0;
};
std::vector<std::pair<std::string, RoadOverFloor>> summaries; // in the order run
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
    std::vector<double> toSignalUs; // until the handler emitted its signal
    std::size_t timedOut = 0;

    void measureOnce()
    {
        KeyEventStamps& stamps = keypad->stamps;
        const std::size_t seenBefore = stamps.seen();
        const std::size_t emittedBefore = stamps.emissionCount();
        const Clock::time_point queuedAt = Clock::now();
        if (!keypad->queueNextReport() || !stamps.waitFor(seenBefore + 1, ArrivalTimeoutMs)) {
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
    std::vector<double> toWakeUs; // until the plain thread woke
    std::size_t timedOut = 0;

    void measureOnce()
    {
        const HandOffFloor::Sample sample = handOffFloor->measureOnce(ArrivalTimeoutMs);
        if (!sample.arrived) {
            ++timedOut;
            return;
        }
        totalUs.push_back(sample.totalUs);
        toWakeUs.push_back(sample.toWakeUs);
    }
};

// Records what became of the reports of a finished run.
ConnectedKeypad::Outcome settle(benchmark::State& state)
{
    const ConnectedKeypad::Outcome outcome = keypad->restart();
    lostEvents += outcome.lost;
    misorderedEvents += outcome.misordered;
    state.counters["lost"] = double(outcome.lost);
    state.counters["out_of_order"] = double(outcome.misordered);
    return outcome;
}

std::string notArrived(std::size_t count, const char* what)
{
    return std::to_string(count) + " " + what + " did not arrive within " +
           std::to_string(ArrivalTimeoutMs) + " ms";
}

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
    std::vector<std::pair<double, double>> pairs; // road, floor of one iteration
    pairs.reserve(state.max_iterations);
    for (auto _ : state) {
        const std::size_t roadSamples = road.totalUs.size();
        const std::size_t floorSamples = floor.totalUs.size();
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
        if (road.totalUs.size() > roadSamples && floor.totalUs.size() > floorSamples)
            pairs.emplace_back(road.totalUs.back(), floor.totalUs.back());
        state.SetIterationTime(road.totalUs.size() > roadSamples ? road.totalUs.back() / 1e6
                                                                 : ArrivalTimeoutMs / 1e3);
        if (road.timedOut + floor.timedOut > MaxTimeOuts) {
            const std::string error = notArrived(road.timedOut, "key events") + ", " +
                                      notArrived(floor.timedOut, "floor hand-offs");
            state.SkipWithError(error.c_str());
            break;
        }
    }

    // What never came is counted after the last report had its chance.
    const ConnectedKeypad::Outcome outcome = settle(state);
    if (road.totalUs.empty() || floor.totalUs.empty())
        return;
    RoadOverFloor summary;
    summary.samples = road.totalUs.size();
    summary.lost = outcome.lost;
    summary.roadMedianUs = percentile(road.totalUs, 0.50);
    summary.roadP99Us = percentile(road.totalUs, 0.99);
    summary.floorMedianUs = percentile(floor.totalUs, 0.50);
    summary.floorP99Us = percentile(floor.totalUs, 0.99);
    summary.pairs = pairs.size();
    for (std::size_t start = 0; start + BlockPairs <= pairs.size(); start += BlockPairs) {
        std::vector<double> roadBlock, floorBlock;
        for (std::size_t i = start; i < start + BlockPairs; ++i) {
            summary.pairsBelow += pairs[i].first < pairs[i].second ? 1 : 0;
            roadBlock.push_back(pairs[i].first);
            floorBlock.push_back(pairs[i].second);
        }
        ++summary.blocks;
        if (percentile(roadBlock, 0.5) < percentile(floorBlock, 0.5))
            ++summary.blocksBelow;
    }
    summaries.emplace_back(gap.count() == 0
                               ? std::string("presses back to back")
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
    state.counters["pairs_below_floor_pct"] =
        summary.blocks ? 100.0 * double(summary.pairsBelow) / double(summary.blocks * BlockPairs)
                       : 0;
    state.counters["blocks_below_floor"] = double(summary.blocksBelow);
    state.counters["blocks"] = double(summary.blocks);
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
        // A burst is awaited for a while, not for ever: what arrived by then
        // is what it delivered, and the time spent waiting counts.
        if (stamps.waitFor(before + burst, ArrivalTimeoutMs)) {
            state.SetIterationTime(
                std::chrono::duration<double>(stamps.at(before + burst - 1) - start).count());
        } else {
            state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
            if (++shortBursts > MaxTimeOuts) {
                const std::string error =
                    notArrived(keypad->queuedSinceRestart() - stamps.seen(), "key events");
                state.SkipWithError(error.c_str());
                break;
            }
        }
    }

    const std::size_t queued = keypad->queuedSinceRestart();
    const ConnectedKeypad::Outcome outcome = settle(state);
    state.counters["key_events_per_s"] =
        benchmark::Counter(double(queued - outcome.lost), benchmark::Counter::kIsRate);
    state.counters["refused"] = double(refused);
    state.counters["short_bursts"] = double(shortBursts);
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
    std::printf("\n%-32s %9s %9s %9s %9s %8s %8s %6s\n", "key road / floor (us)", "median", "floor",
                "p99", "floor", "median", "p99", "lost");
    std::printf("%-32s %9s %9s %9s %9s %8s %8s %6s\n", "", "", "", "", "", "ratio", "ratio", "");
    for (const auto& [name, s] : summaries)
        std::printf("%-32s %9.1f %9.1f %9.1f %9.1f %8.2f %8.2f %6zu\n", name.c_str(),
                    s.roadMedianUs, s.floorMedianUs, s.roadP99Us, s.floorP99Us,
                    s.roadMedianUs / s.floorMedianUs, s.roadP99Us / s.floorP99Us, s.lost);

    std::printf("\n%-32s %22s %26s\n", "road below its floor", "single pairs",
                "blocks of 500 (medians)");
    for (const auto& [name, s] : summaries) {
        const std::size_t compared = s.blocks * BlockPairs;
        std::printf("%-32s %11zu of %7zu %14zu of %3zu\n", name.c_str(), s.pairsBelow, compared,
                    s.blocksBelow, s.blocks);
    }

    std::printf("\n");
    for (const auto& [name, s] : summaries) {
        if (name != "presses back to back")
            continue;
        const bool met = s.roadP99Us < BackToBackP99TargetUs;
        const bool floorMisses = s.floorP99Us >= BackToBackP99TargetUs;
        std::printf("target: p99 back to back under %.0f us: road %.1f us, %s\n",
                    BackToBackP99TargetUs, s.roadP99Us,
                    met           ? "met"
                    : floorMisses ? "NOT MET on this machine, and not the road's doing: the floor "
                                    "of two bare hand-offs misses it too"
                                  : "MISSED: the floor meets it, the road does not");
        if (met && floorMisses)
            std::printf("  (the floor's own p99 is %.1f us)\n", s.floorP99Us);
    }
    std::printf("key events lost: %zu, out of order: %zu\n", lostEvents, misorderedEvents);
    std::fflush(stdout);
}

// MERVAK_BENCH_CPUS ("3,4,5"), or the last three processors allowed.
std::vector<int> cpusToPin()
{
    std::vector<int> cpus;
    if (const char* chosen = std::getenv("MERVAK_BENCH_CPUS")) {
        std::stringstream list(chosen);
        std::string cpu;
        while (std::getline(list, cpu, ','))
            cpus.push_back(std::atoi(cpu.c_str()));
        return cpus;
    }
    cpus = MachineLoad::allowedCpus();
    if (cpus.size() > 3)
        cpus.erase(cpus.begin(), cpus.end() - 3);
    return cpus;
}

} // namespace

int main(int argc, char** argv)
{
    // Before any thread starts, so that every thread of the road and of the
    // floor inherits the same processors.
    const std::vector<int> cpus = cpusToPin();
    std::string cpuList;
    for (int cpu : cpus)
        cpuList += (cpuList.empty() ? "" : ",") + std::to_string(cpu);
    if (MachineLoad::pinTo(cpus))
        std::printf("bench_keypress: every thread pinned to processors %s\n", cpuList.c_str());
    else
        std::printf("bench_keypress: NOT pinned (processors %s refused): road and floor may run "
                    "on different cores\n",
                    cpuList.c_str());
    MachineLoad::printLoad("bench_keypress", "at the start");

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
        handOffFloor = &floor;
        if (!connected.ready)
            result = 1;
        benchmark::RunSpecifiedBenchmarks();
        keypad = nullptr;
        handOffFloor = nullptr;
    }
    benchmark::Shutdown();
    printSummary();
    MachineLoad::printLoad("bench_keypress", "at the end");
    if (lostEvents != 0 || misorderedEvents != 0)
        result = 1;
    return result;
}
