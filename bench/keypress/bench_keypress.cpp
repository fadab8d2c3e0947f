// The key-press road, end to end: an input report queued to the virtual HID
// library, decoded by the device handler on the library's delivery thread,
// carried by a queued signal to the keypad manager on its worker thread, and
// handed to FREDispatchStatusEventAsync of the AIR runtime stand-in.
//
//   BM_KeyEventLatency     one report at a time; time from queueing the report
//                          to the dispatch of its event (median, p99, max), and
//                          the part of it until the handler's signal
//                          (to_signal_*: the library's delivery and decoding)
//   BM_SustainedKeyEvents  bursts of reports queued as fast as possible; key
//                          events per second, every one accounted for
//   BM_LibraryDeliveryOnly from queueing a report to a bare callback on the
//                          library's delivery thread, queued back to back (so
//                          the thread is seldom asleep when a report comes)
//   BM_QueuedCallOnly      the floor of any queued hand-over: an empty queued
//                          call to an object on an idle worker thread
//   BM_DispatchOnly        the manager's own share: slot, payload text, UTF-8,
//                          stand-in record, on the calling thread
#include "QsLog/QsLog.h"
#include "device/PieHid.h"
#include "device/XKeysDeviceWin.h"
#include "keypad/KeypadManager.h"
#include "standins/air/AirStandin.h"
#include "standins/piehid/VirtualPieHid.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t KeypadHandle = 1;
constexpr int WaitLimitMs = 5000;

// Dispatch times of key events, written by the listener on the manager's thread.
class KeyEventStamps
{
public:
    static constexpr std::size_t Capacity = 1 << 20;

    void reset()
    {
        count.store(0, std::memory_order_relaxed);
        emitted.store(0, std::memory_order_relaxed);
        outOfOrder.store(0, std::memory_order_relaxed);
        expectDown = true;
    }

    void record(const AirStandin::StatusEvent& event)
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

    // Emission times of keyPressed/keyReleased on the library's thread.
    void recordEmission()
    {
        const std::size_t n = emitted.load(std::memory_order_relaxed);
        emissions[n % Capacity] = Clock::now();
        emitted.store(n + 1, std::memory_order_release);
    }
    std::size_t emissionCount() const { return emitted.load(std::memory_order_acquire); }
    Clock::time_point emittedAt(std::size_t n) const { return emissions[n % Capacity]; }

    std::size_t seen() const { return count.load(std::memory_order_acquire); }
    Clock::time_point at(std::size_t n) const { return stamps[n % Capacity]; }
    std::size_t misordered() const { return outOfOrder.load(std::memory_order_relaxed); }

    // Waits (spinning, the latency is the quantity measured) until `n` events
    // were seen. False on time-out.
    bool waitFor(std::size_t n) const
    {
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(WaitLimitMs);
        while (seen() < n) {
            if (Clock::now() > deadline)
                return false;
        }
        return true;
    }

private:
    std::vector<Clock::time_point> stamps = std::vector<Clock::time_point>(Capacity);
    std::vector<Clock::time_point> emissions = std::vector<Clock::time_point>(Capacity);
    std::atomic<std::size_t> emitted{0};
    std::atomic<std::size_t> count{0};
    std::atomic<std::size_t> outOfOrder{0};
    bool expectDown = true;   // listener thread only
};

// An MV-80 connected to a running keypad service, as the extension runs it.
class ConnectedKeypad
{
public:
    ConnectedKeypad()
    {
        vpieReset();
        AirStandin::reset();
        XKeysDeviceWin::setCloseWaitMilliseconds(0);
        vpieAttach(VPIE_PRODUCT_MV80, VPIE_SELECTOR_KEYPAD, KeypadHandle);

        const int down[] = {0};
        pressLength = vpieBuildKeyReport(VPIE_PRODUCT_MV80, down, 1, press, sizeof press);
        releaseLength = vpieBuildKeyReport(VPIE_PRODUCT_MV80, nullptr, 0, release, sizeof release);

        manager = new KeypadManager(&contextHandle);
        manager->moveToThread(&worker);
        worker.start();
        QMetaObject::invokeMethod(manager, "startService", Qt::QueuedConnection);
        ready = AirStandin::waitForEvent("StatusEvent", "Status=XK_CONNECTED_80", WaitLimitMs) >= 0;
        // A direct receiver beside the manager's queued one stamps each key
        // signal where the handler emits it, on the library's thread.
        if (XKeysDeviceWin* device = manager->findChild<XKeysDeviceWin*>()) {
            QObject::connect(device, &XKeysDeviceWin::keyPressed, [this] { stamps.recordEmission(); });
            QObject::connect(device, &XKeysDeviceWin::keyReleased, [this] { stamps.recordEmission(); });
        }
        AirStandin::setEventListener(
            [this](const AirStandin::StatusEvent& event) { stamps.record(event); });
    }

    ~ConnectedKeypad()
    {
        AirStandin::setEventListener(nullptr);
        worker.quit();
        worker.wait();
        delete manager;
    }

    // Queues the next report: key 0 goes down, then up, and so on.
    bool queueNextReport()
    {
        const bool down = (queued++ % 2) == 0;
        return vpieQueueReport(KeypadHandle, down ? press : release,
                               down ? pressLength : releaseLength) == 0;
    }

    // Starts a measurement from a clean record, with key 0 up.
    void restart()
    {
        vpieWaitIdle(WaitLimitMs);
        if (queued % 2 != 0) {
            queueNextReport();
            stamps.waitFor(stamps.seen() + 1);
        }
        AirStandin::clearEvents();
        stamps.reset();
    }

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
};

ConnectedKeypad* keypad = nullptr;

double percentile(std::vector<double>& values, double p)
{
    if (values.empty())
        return 0;
    const std::size_t rank = std::min(values.size() - 1, std::size_t(p * (values.size() - 1) + 0.5));
    std::nth_element(values.begin(), values.begin() + long(rank), values.end());
    return values[rank];
}

void BM_KeyEventLatency(benchmark::State& state)
{
    if (!keypad->ready) {
        state.SkipWithError("keypad did not connect");
        return;
    }
    keypad->restart();
    std::vector<double> latenciesUs;
    latenciesUs.reserve(1 << 16);
    std::vector<double> toEmissionUs;
    toEmissionUs.reserve(1 << 16);

    for (auto _ : state) {
        const std::size_t before = keypad->stamps.seen();
        const Clock::time_point queuedAt = Clock::now();
        if (!keypad->queueNextReport() || !keypad->stamps.waitFor(before + 1)) {
            state.SkipWithError("key event lost");
            return;
        }
        const double us =
            std::chrono::duration<double, std::micro>(keypad->stamps.at(before) - queuedAt).count();
        latenciesUs.push_back(us);
        state.SetIterationTime(us / 1e6);
        if (keypad->stamps.emissionCount() > before)
            toEmissionUs.push_back(std::chrono::duration<double, std::micro>(
                                       keypad->stamps.emittedAt(before) - queuedAt)
                                       .count());
        if (latenciesUs.size() % 4096 == 0) {
            state.PauseTiming();
            AirStandin::clearEvents();
            state.ResumeTiming();
        }
    }

    if (keypad->stamps.misordered() != 0)
        state.SkipWithError("key events out of order");
    state.counters["median_us"] = percentile(latenciesUs, 0.50);
    state.counters["p99_us"] = percentile(latenciesUs, 0.99);
    state.counters["max_us"] = *std::max_element(latenciesUs.begin(), latenciesUs.end());
    // Of which: from queueing the report to the handler's signal.
    state.counters["to_signal_median_us"] = percentile(toEmissionUs, 0.50);
    state.counters["to_signal_p99_us"] = percentile(toEmissionUs, 0.99);
}
BENCHMARK(BM_KeyEventLatency)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_SustainedKeyEvents(benchmark::State& state)
{
    if (!keypad->ready) {
        state.SkipWithError("keypad did not connect");
        return;
    }
    const std::size_t burst = std::size_t(state.range(0));
    keypad->restart();
    std::size_t total = 0;
    std::size_t delivered = 0;

    for (auto _ : state) {
        const std::size_t before = keypad->stamps.seen();
        const Clock::time_point start = Clock::now();
        for (std::size_t i = 0; i < burst; ++i) {
            if (!keypad->queueNextReport()) {
                state.SkipWithError("report refused");
                return;
            }
        }
        if (!keypad->stamps.waitFor(before + burst)) {
            state.SkipWithError("key events lost");
            return;
        }
        const Clock::time_point end = keypad->stamps.at(before + burst - 1);
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        total += burst;
        delivered += keypad->stamps.seen() - before;

        state.PauseTiming();
        AirStandin::clearEvents();
        state.ResumeTiming();
    }

    // Nothing extra arrives later, and nothing came out of order.
    vpieWaitIdle(WaitLimitMs);
    keypad->restart();
    if (keypad->stamps.misordered() != 0)
        state.SkipWithError("key events out of order");
    state.counters["key_events_per_s"] =
        benchmark::Counter(double(total), benchmark::Counter::kIsRate);
    state.counters["lost"] = double(total) - double(delivered);
}
BENCHMARK(BM_SustainedKeyEvents)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

// A second keypad whose reports go to a bare callback: the library's hop alone.
std::atomic<std::size_t> bareCallbacks{0};
Clock::time_point bareCallbackAt;

uint32_t PIE_API bareCallback(uint8_t*, uint32_t handle, uint32_t)
{
    uint8_t report[256];
    while (PieHid::api()->fetchReport(handle, report) == 0) {
    }
    bareCallbackAt = Clock::now();
    bareCallbacks.fetch_add(1, std::memory_order_release);
    return 1;
}

void BM_LibraryDeliveryOnly(benchmark::State& state)
{
    constexpr uint32_t bareHandle = 2;
    const PieHid::Api* api = PieHid::api();
    if (!api || vpieAttach(VPIE_PRODUCT_MV24, 0, bareHandle) != 0 ||
        api->openDevice(bareHandle, PieHid::OpenMode) != 0 ||
        api->registerReportHandler(bareHandle, PieHid::ReportHandlerKind, &bareCallback) != 0) {
        state.SkipWithError("bare keypad could not be set up");
        return;
    }
    uint8_t report[VPIE_INPUT_REPORT_LENGTH] = {};
    std::vector<double> latenciesUs;
    for (auto _ : state) {
        const std::size_t before = bareCallbacks.load(std::memory_order_acquire);
        const Clock::time_point queuedAt = Clock::now();
        vpieQueueReport(bareHandle, report, sizeof report);
        while (bareCallbacks.load(std::memory_order_acquire) == before) {
        }
        const double us = std::chrono::duration<double, std::micro>(bareCallbackAt - queuedAt).count();
        latenciesUs.push_back(us);
        state.SetIterationTime(us / 1e6);
    }
    api->closeDevice(bareHandle);
    vpieDetach(bareHandle);
    state.counters["median_us"] = percentile(latenciesUs, 0.50);
    state.counters["p99_us"] = percentile(latenciesUs, 0.99);
}
BENCHMARK(BM_LibraryDeliveryOnly)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// Qt's queued hand-over alone: the worker thread is woken for an empty call.
void BM_QueuedCallOnly(benchmark::State& state)
{
    QThread thread;
    QObject receiver;
    receiver.moveToThread(&thread);
    thread.start();
    std::atomic<std::size_t> calls{0};
    Clock::time_point calledAt;
    std::vector<double> latenciesUs;
    for (auto _ : state) {
        const std::size_t before = calls.load(std::memory_order_acquire);
        const Clock::time_point postedAt = Clock::now();
        QMetaObject::invokeMethod(
            &receiver,
            [&] {
                calledAt = Clock::now();
                calls.fetch_add(1, std::memory_order_release);
            },
            Qt::QueuedConnection);
        while (calls.load(std::memory_order_acquire) == before) {
        }
        const double us = std::chrono::duration<double, std::micro>(calledAt - postedAt).count();
        latenciesUs.push_back(us);
        state.SetIterationTime(us / 1e6);
    }
    thread.quit();
    thread.wait();
    state.counters["median_us"] = percentile(latenciesUs, 0.50);
    state.counters["p99_us"] = percentile(latenciesUs, 0.99);
}
BENCHMARK(BM_QueuedCallOnly)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// The manager's own work for one key event, without any thread hand-over: the
// slot is called as the event loop calls it for a queued signal.
void BM_DispatchOnly(benchmark::State& state)
{
    int contextHandle = 0;
    KeypadManager manager(&contextHandle);
    const int slot = manager.metaObject()->indexOfMethod("onKeyPressed(int)");
    AirStandin::clearEvents();
    int index = 0;
    std::size_t calls = 0;
    for (auto _ : state) {
        void* args[] = {nullptr, &index};
        QMetaObject::metacall(&manager, QMetaObject::InvokeMetaMethod, slot, args);
        index = (index + 1) % 80;
        if (++calls % 4096 == 0) {
            state.PauseTiming();
            AirStandin::clearEvents();
            state.ResumeTiming();
        }
    }
    AirStandin::clearEvents();
}
BENCHMARK(BM_DispatchOnly);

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
        keypad = &connected;
        if (!connected.ready)
            result = 1;
        benchmark::RunSpecifiedBenchmarks();
        keypad = nullptr;
    }
    benchmark::Shutdown();
    return result;
}
