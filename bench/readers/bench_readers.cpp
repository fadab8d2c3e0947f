// The HID library's reader on an idle keypad: how often the reader thread is
// woken while the keypad sends nothing, and how long pieCloseDevice of the
// idle keypad takes, under each thing an application may do with signals.
// The library runs over the real hidapi backend against an MV-80 emulated by
// umockdev (tests/piehid-hidapi/EmulatedKeypads), whose node blocks a poll as
// a real idle node does; the program runs itself under umockdev-wrapper.
//
//   bench_readers [--rounds=N] [--idle_s=S] [--closes=N]
//
// Wake-ups are the reader thread's context switches (/proc: voluntary and
// not) over S seconds of idleness, N rounds; each close is timed on its own,
// at a moment of the idle wait drawn at random (0 to 100 ms after the reader
// began to wait, the same draws in every run). A close has to wake the reader
// thread and wait for it to end; beside each close the program times that
// floor alone: a thread asleep in poll() on an eventfd, woken by a write to it
// and joined. On a loaded machine the floor's slow samples (the woken thread
// waiting for a processor) show in the close's too.
//
// Targets: no wake-up while idle; the close's median and 90th percentile
// within 5 ms (its maximum is printed beside the floor's). A missed target is
// printed as MISSED and the program exits with 1.
#include "bench/common/MachineLoad.h"
#include "piehid-hidapi/HidLibrary.h"
#include "tests/piehid-hidapi/EmulatedKeypads.h"
#include "tests/piehid-hidapi/ThreadProbe.h"

#include <QByteArray>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace HidapiPie;
using Clock = std::chrono::steady_clock;

namespace {

const QByteArray keypadDescriptor =
    QByteArray::fromHex("050C0901A101150026FF007508952009018102952309019102C0");
constexpr uint32_t MV80 = 1089;
constexpr double CloseTargetMs = 5.0;

uint32_t PIE_API drain(uint8_t*, uint32_t handle, uint32_t error)
{
    uint8_t report[MaxReportLength];
    while (error == 0 && HidLibrary::instance().fetchReport(handle, report) == Ok) {
    }
    return 1;
}

int option(int argc, char** argv, const char* name, int fallback)
{
    const std::string prefix = std::string("--") + name + "=";
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) == 0)
            return std::max(1, std::atoi(argv[i] + prefix.size()));
    return fallback;
}

struct OpenKeypad
{
    uint32_t handle = 0;
    int reader = 0; // the reader thread's id
};

// Opens the emulated keypad and waits until its reader waits in its poll.
OpenKeypad openIdle(HidLibrary& library)
{
    PieDeviceRecord records[PieHid::MaxRecords];
    uint32_t count = 0;
    OpenKeypad keypad;
    if (library.findDevices(PieHid::VendorId, records, &count) != Ok || count != 1) {
        std::fprintf(stderr, "bench_readers: %u devices listed, not the one emulated\n", count);
        return keypad;
    }
    const std::set<int> before = ThreadProbe::threadIds();
    if (library.openDevice(records[0].handle, 0) != Ok ||
        library.registerReportHandler(records[0].handle, 2, drain) != Ok)
        return keypad;
    // The reader names itself once it runs.
    int reader = 0;
    const auto until = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < until) {
        if (reader == 0)
            reader = ThreadProbe::newThread(before, ThreadProbe::threadIds(), ReaderThreadName);
        if (reader != 0 && ThreadProbe::waitsInPoll(reader)) {
            keypad.handle = records[0].handle;
            keypad.reader = reader;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return keypad;
}

extern "C" void applicationHandler(int) {}

enum class SignalUse
{
    Default,
    RestartingHandler,
    Ignored,
    Blocked
};

const char* describe(SignalUse use)
{
    switch (use) {
    case SignalUse::Default:
        return "signals as the process found them";
    case SignalUse::RestartingHandler:
        return "own handlers with SA_RESTART (real-time signals)";
    case SignalUse::Ignored:
        return "real-time signals ignored";
    case SignalUse::Blocked:
        return "real-time signals blocked in every thread";
    }
    return "";
}

// What the application does with the real-time signals, for the closes
// measured after it; undone by the destructor.
class SignalSetting
{
public:
    explicit SignalSetting(SignalUse use)
    {
        pthread_sigmask(SIG_SETMASK, nullptr, &m_mask);
        for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) {
            struct sigaction saved = {};
            sigaction(number, nullptr, &saved);
            m_actions.push_back(saved);
            struct sigaction action = {};
            sigemptyset(&action.sa_mask);
            if (use == SignalUse::RestartingHandler) {
                action.sa_handler = applicationHandler;
                action.sa_flags = SA_RESTART;
                sigaction(number, &action, nullptr);
            } else if (use == SignalUse::Ignored) {
                action.sa_handler = SIG_IGN;
                sigaction(number, &action, nullptr);
            }
        }
        if (use == SignalUse::Blocked) {
            sigset_t blocked;
            sigemptyset(&blocked);
            for (int number = SIGRTMIN; number <= SIGRTMAX; ++number)
                sigaddset(&blocked, number);
            pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
        }
    }
    ~SignalSetting()
    {
        for (int number = SIGRTMIN; number <= SIGRTMAX; ++number)
            sigaction(number, &m_actions[std::size_t(number - SIGRTMIN)], nullptr);
        pthread_sigmask(SIG_SETMASK, &m_mask, nullptr);
    }
    SignalSetting(const SignalSetting&) = delete;
    SignalSetting& operator=(const SignalSetting&) = delete;

private:
    sigset_t m_mask;
    std::vector<struct sigaction> m_actions;
};

// The floor of a close: a sleeping thread woken through an eventfd and
// joined, in ms.
double wakeAndJoinMs()
{
    const int wake = ::eventfd(0, EFD_CLOEXEC);
    std::atomic<bool> asleep{false};
    std::thread sleeper([&] {
        pollfd waits[1] = {{wake, POLLIN, 0}};
        asleep = true;
        ::poll(waits, 1, -1);
    });
    while (!asleep)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(2)); // in its poll by now
    const auto start = Clock::now();
    const uint64_t one = 1;
    if (::write(wake, &one, sizeof one) != sizeof one)
        std::abort();
    sleeper.join();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    ::close(wake);
    return ms;
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const std::size_t at =
        std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5));
    return values[at];
}

} // namespace

int main(int argc, char** argv)
{
    if (!EmulatedKeypads::unavailableReason().isEmpty()) {
        // umockdev's preload library has to be there from the start.
        std::vector<char*> wrapped{const_cast<char*>(MERVAK_UMOCKDEV_WRAPPER)};
        wrapped.insert(wrapped.end(), argv, argv + argc);
        wrapped.push_back(nullptr);
        ::execv(MERVAK_UMOCKDEV_WRAPPER, wrapped.data());
        std::fprintf(stderr, "bench_readers: cannot run %s\n", MERVAK_UMOCKDEV_WRAPPER);
        return 2;
    }
    const int rounds = option(argc, argv, "rounds", 3);
    const int idleSeconds = option(argc, argv, "idle_s", 10);
    const int closes = option(argc, argv, "closes", 40);
    MachineLoad::printLoad("bench_readers", "start");

    EmulatedKeypads keypads;
    keypads.add(MV80, keypadDescriptor);
    HidLibrary& library = HidLibrary::instance();
    bool met = true;

    std::printf("\nIdle wake-ups of the reader of one open MV-80, %d rounds of %d s:\n", rounds,
                idleSeconds);
    std::vector<double> rates;
    for (int round = 0; round < rounds; ++round) {
        const OpenKeypad keypad = openIdle(library);
        if (keypad.handle == 0) {
            std::fprintf(stderr, "bench_readers: the emulated keypad did not open\n");
            return 2;
        }
        const long before = ThreadProbe::contextSwitches(keypad.reader);
        std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
        const long after = ThreadProbe::contextSwitches(keypad.reader);
        library.closeDevice(keypad.handle);
        rates.push_back(double(after - before) / idleSeconds);
        std::printf("  round %d: %ld wake-ups, %.1f a second\n", round + 1, after - before,
                    rates.back());
    }
    const double mostRate = *std::max_element(rates.begin(), rates.end());
    const bool idleMet = mostRate == 0;
    met = met && idleMet;
    std::printf("  most: %.1f a second (target 0): %s\n", mostRate, idleMet ? "met" : "MISSED");

    std::printf("\npieCloseDevice of the idle MV-80, %d closes each (ms):\n", closes);
    std::printf("| %-50s | median | p90 | max | floor: median | p90 | max | target |\n", "Signals");
    for (SignalUse use : {SignalUse::Default, SignalUse::RestartingHandler, SignalUse::Ignored,
                          SignalUse::Blocked}) {
        const SignalSetting setting(use);
        std::mt19937 draws(29);
        std::uniform_int_distribution<int> idleMs(0, 100);
        std::vector<double> times;
        std::vector<double> floor;
        for (int i = 0; i < closes; ++i) {
            const OpenKeypad keypad = openIdle(library);
            if (keypad.handle == 0) {
                std::fprintf(stderr, "bench_readers: the emulated keypad did not open\n");
                return 2;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(idleMs(draws)));
            const auto start = Clock::now();
            library.closeDevice(keypad.handle);
            times.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            floor.push_back(wakeAndJoinMs());
        }
        const double median = percentile(times, 0.5);
        const double p90 = percentile(times, 0.9);
        const bool closeMet = median <= CloseTargetMs && p90 <= CloseTargetMs;
        met = met && closeMet;
        std::printf("| %-50s | %.3f | %.3f | %.3f | %.3f | %.3f | %.3f | %s |\n", describe(use),
                    median, p90, *std::max_element(times.begin(), times.end()),
                    percentile(floor, 0.5), percentile(floor, 0.9),
                    *std::max_element(floor.begin(), floor.end()), closeMet ? "met" : "MISSED");
    }
    MachineLoad::printLoad("bench_readers", "end");
    return met ? 0 : 1;
}
