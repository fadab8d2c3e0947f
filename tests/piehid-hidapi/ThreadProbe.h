// What /proc tells of this process's threads, for the tests and the benchmark
// of the HID library's readers (Linux): which threads there are, whether one
// waits in poll() now, and how often it has been woken.
#pragma once

#include <dirent.h>
#include <sys/syscall.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

namespace ThreadProbe {

inline std::set<int> threadIds()
{
    std::set<int> ids;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks))
            if (entry->d_name[0] != '.')
                ids.insert(std::atoi(entry->d_name));
        closedir(tasks);
    }
    return ids;
}

inline std::string threadName(int thread)
{
    std::ifstream file("/proc/self/task/" + std::to_string(thread) + "/comm");
    std::string name;
    std::getline(file, name);
    return name;
}

// The one thread named `name` that is in `after` and not in `before`, or 0.
inline int newThread(const std::set<int>& before, const std::set<int>& after,
                     const std::string& name)
{
    int found = 0;
    for (int id : after) {
        if (before.count(id) || threadName(id) != name)
            continue;
        if (found)
            return 0;
        found = id;
    }
    return found;
}

// True while the thread sleeps in poll() or ppoll().
inline bool waitsInPoll(int thread)
{
    std::ifstream file("/proc/self/task/" + std::to_string(thread) + "/syscall");
    long number = -1;
    if (!(file >> number))
        return false;
    return number == SYS_poll || number == SYS_ppoll;
}

// The times the thread has given up the processor (each sleep and each
// preemption): a thread that sleeps on and on adds none.
inline long contextSwitches(int thread)
{
    std::ifstream file("/proc/self/task/" + std::to_string(thread) + "/status");
    long total = 0;
    for (std::string line; std::getline(file, line);) {
        const auto colon = line.find(':');
        if (colon != std::string::npos && line.find("ctxt_switches") != std::string::npos)
            total += std::atol(line.c_str() + colon + 1);
    }
    return total;
}

} // namespace ThreadProbe
