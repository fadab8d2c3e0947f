// What start/stop pairs cost the host's memory, as the runtime calls them:
// loads the extension by its path through the runtime stand-in (which keeps no
// record of the events: only counts them), makes `pairs` startService and
// stopService calls back to back in each of `rounds` rounds, waits until the
// worker thread has carried out every stop of the round, and prints the
// process's memory after each round. Memory that grows round after round is
// kept for good; a first round above the start and flat rounds after it are
// the high-water mark of the calls queued at once. With "paced", each pair
// waits until its stop has been carried out: nothing queues up, and what
// still grows is kept for good. Not a test: run it by hand,
//   service_cycle_memory <extension library> [pairs [rounds [paced]]]
// on Windows under windows/wine-run.sh in the folder that holds
// "Adobe AIR.dll".
#include "standins/air/AirStandin.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#ifdef _WIN32
#  include <windows.h>
#  include <psapi.h>
#else
#  include <fstream>
#endif

namespace {

std::atomic<unsigned long> stopsCarriedOut{0};

// The process's memory in kB: what it holds in memory, and what it has
// committed for itself (private bytes on Windows, the data segment on Linux).
struct Memory
{
    unsigned long residentKb = 0;
    unsigned long privateKb = 0;
};

Memory memoryNow()
{
    Memory memory;
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS_EX counters;
    std::memset(&counters, 0, sizeof counters);
    counters.cb = sizeof counters;
    if (K32GetProcessMemoryInfo(GetCurrentProcess(),
                                reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                                sizeof counters)) {
        memory.residentKb = static_cast<unsigned long>(counters.WorkingSetSize / 1024);
        // Wine leaves PrivateUsage empty; its commit charge is the same figure.
        const SIZE_T committed =
            counters.PrivateUsage ? counters.PrivateUsage : counters.PagefileUsage;
        memory.privateKb = static_cast<unsigned long>(committed / 1024);
    }
#else
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, 6, "VmRSS:") == 0)
            memory.residentKb = std::strtoul(line.c_str() + 6, nullptr, 10);
        else if (line.compare(0, 7, "VmData:") == 0)
            memory.privateKb = std::strtoul(line.c_str() + 7, nullptr, 10);
    }
#endif
    return memory;
}

void print(const char* when, const Memory& memory, unsigned long queued = 0)
{
    std::printf("%-16s resident %7lu kB  private %7lu kB", when, memory.residentKb,
                memory.privateKb);
    if (queued > 0)
        std::printf("  (%lu stops were still queued when the calls ended)", queued);
    std::printf("\n");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 5 || (argc == 5 && std::strcmp(argv[4], "paced") != 0)) {
        std::fprintf(stderr,
                     "usage: service_cycle_memory <extension library> [pairs [rounds [paced]]]\n");
        return 2;
    }
    const bool paced = argc == 5;
    const unsigned long pairs = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 10000;
    const unsigned long rounds = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 5;

    AirStandin::setEventRecording(false);
    AirStandin::setEventListener([](const AirStandin::StatusEvent& event) {
        if (event.code == "LogEvent" &&
            event.level.find("Stopping and deleting keypad service") != std::string::npos)
            ++stopsCarriedOut;
    });
    AirStandin::ExtensionLoader loader;
    if (!loader.load(argv[1])) {
        std::fprintf(stderr, "%s\n", loader.errorText().c_str());
        return 1;
    }
    if (!loader.initializeContext())
        return 1;
    print("started", memoryNow());

    for (unsigned long round = 1; round <= rounds; ++round) {
        const unsigned long before = (round - 1) * pairs;
        for (unsigned long i = 0; i < pairs; ++i) {
            loader.call("startService");
            loader.call("stopService");
            while (paced && stopsCarriedOut.load() < before + i + 1)
                std::this_thread::yield();
        }
        const unsigned long expected = round * pairs;
        const unsigned long queued = expected - stopsCarriedOut.load();
        while (stopsCarriedOut.load() < expected)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        char when[32];
        std::snprintf(when, sizeof when, "%lu pairs", expected);
        print(when, memoryNow(), queued);
    }
    loader.finalizeContext();
    loader.finalizeExtension();
    AirStandin::setEventListener(nullptr);
    return 0;
}
