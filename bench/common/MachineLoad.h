// What the machine was doing beside a benchmark: the load averages, and the
// processor affinity a benchmark pins itself to. Figures from a shared,
// loaded machine mean something only beside its load.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#if defined(__linux__)
#  include <sched.h>
#endif

namespace MachineLoad {

// "load average 7.70 6.20 5.10 (1, 5, 15 min)", or "load average unknown".
inline std::string loadAverage()
{
    double one = 0, five = 0, fifteen = 0;
    std::FILE* file = std::fopen("/proc/loadavg", "r");
    const bool read = file && std::fscanf(file, "%lf %lf %lf", &one, &five, &fifteen) == 3;
    if (file)
        std::fclose(file);
    if (!read)
        return "load average unknown";
    char text[96];
    std::snprintf(text, sizeof text, "load average %.2f %.2f %.2f (1, 5, 15 min)", one, five,
                  fifteen);
    return text;
}

inline void printLoad(const char* program, const char* when)
{
    std::printf("%s %s: %s\n", program, when, loadAverage().c_str());
    std::fflush(stdout);
}

// The processors this process may run on.
inline std::vector<int> allowedCpus()
{
    std::vector<int> cpus;
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &set))
                cpus.push_back(cpu);
        }
    }
#endif
    return cpus;
}

// Pins the calling thread, and every thread it creates from now on, to
// `cpus`. False where the platform or the machine refuses.
inline bool pinTo(const std::vector<int>& cpus)
{
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : cpus)
        CPU_SET(cpu, &set);
    return !cpus.empty() && sched_setaffinity(0, sizeof set, &set) == 0;
#else
    (void)cpus;
    return false;
#endif
}

} // namespace MachineLoad
