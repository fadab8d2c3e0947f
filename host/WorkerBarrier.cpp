#include "host/WorkerBarrier.h"

#include <QAbstractEventDispatcher>
#include <QMetaObject>
#include <QThread>

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// The calls posted to the worker count their arrivals here. A posted call
// captures nothing and takes this lock before anything else: what it captured
// would reach the worker through Qt's posted event list, whose locks
// ThreadSanitizer cannot see, while this lock, held by the poster until the
// call is posted, orders everything the two threads share.
struct Passage
{
    std::mutex lock;
    std::condition_variable passed;
    std::uint64_t posted = 0;
    std::uint64_t arrived = 0; // the worker carries out posted calls in order
};
Passage passage;

std::string firstLine(const std::string& path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// The thread's context switches so far, from its status file; -1 when unknown.
long long contextSwitches(const std::string& task)
{
    std::ifstream file(task + "/status");
    long long total = 0;
    int found = 0;
    for (std::string line; std::getline(file, line);) {
        std::istringstream fields(line);
        std::string name;
        long long value = 0;
        fields >> name >> value;
        if (name == "voluntary_ctxt_switches:" || name == "nonvoluntary_ctxt_switches:") {
            total += value;
            ++found;
        }
    }
    return found == 2 ? total : -1;
}

// The system call the thread is blocked in, from its syscall file; -1 while it
// runs or when unknown.
long blockedIn(const std::string& task)
{
    std::istringstream fields(firstLine(task + "/syscall"));
    long number = -1;
    return fields >> number ? number : -1;
}

bool waitsForDescriptors(long call)
{
    switch (call) {
#ifdef SYS_poll
    case SYS_poll:
#endif
#ifdef SYS_select
    case SYS_select:
#endif
#ifdef SYS_epoll_wait
    case SYS_epoll_wait:
#endif
    case SYS_ppoll:
    case SYS_pselect6:
    case SYS_epoll_pwait:
        return true;
    default:
        return false;
    }
}

// The state letter of the thread's stat line (after the command in parentheses).
char stateOf(const std::string& task)
{
    const std::string stat = firstLine(task + "/stat");
    const std::string::size_type end = stat.rfind(')');
    return end == std::string::npos || end + 2 >= stat.size() ? '?' : stat[end + 2];
}

} // namespace

bool WorkerBarrier::sleepsInEventLoopWait(pid_t threadId)
{
    // The call and the switch count are read before and after the state: a
    // thread that was not switched in between slept in that call all along.
    const std::string task = "/proc/self/task/" + std::to_string(threadId);
    const long long switchesBefore = contextSwitches(task);
    const long callBefore = blockedIn(task);
    const char state = stateOf(task);
    const long callAfter = blockedIn(task);
    const long long switchesAfter = contextSwitches(task);
    return switchesBefore >= 0 && switchesBefore == switchesAfter && state == 'S' &&
           callBefore == callAfter && waitsForDescriptors(callBefore);
}

// A Qt event loop waits for its descriptors only once no posted call is left
// to carry out: a call posted before the look is done when the thread is seen
// waiting there.
WorkerBarrier::Result WorkerBarrier::waitForIdleThread(pid_t threadId, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!sleepsInEventLoopWait(threadId)) {
        if (std::chrono::steady_clock::now() >= deadline)
            return Result::TimedOut;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return Result::Done;
}

void WorkerBarrier::eventSent(const std::string& code)
{
    if (code == "LogEvent")
        return;
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_watching) {
        m_worker = QThread::currentThread();
        m_workerThreadId = static_cast<pid_t>(::syscall(SYS_gettid));
    }
}

void WorkerBarrier::forget()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_watching = false;
    m_worker = nullptr;
    m_workerThreadId = 0;
}

void WorkerBarrier::watch()
{
    {
        // A call posted to an ended worker never arrives.
        std::lock_guard<std::mutex> guard(passage.lock);
        passage.arrived = passage.posted;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_watching = true;
}

WorkerBarrier::Result WorkerBarrier::waitForWorker(int timeoutMs)
{
    // The worker's event dispatcher lives on the worker until its thread ends,
    // which only a finalizer run from this thread does, after forget().
    QAbstractEventDispatcher* dispatcher = nullptr;
    pid_t threadId = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_worker)
            dispatcher = QAbstractEventDispatcher::instance(m_worker);
        threadId = m_workerThreadId;
    }
    // A worker on a Qt of the extension's own: the host's Qt has no event
    // dispatcher for it.
    if (!dispatcher)
        return threadId ? waitForIdleThread(threadId, timeoutMs) : Result::NoWorker;

    std::unique_lock<std::mutex> guard(passage.lock);
    const std::uint64_t ticket = ++passage.posted;
    QMetaObject::invokeMethod(
        dispatcher,
        [] {
            {
                std::lock_guard<std::mutex> arrival(passage.lock);
                ++passage.arrived;
            }
            passage.passed.notify_all();
        },
        Qt::QueuedConnection);
    const bool done = passage.passed.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                              [ticket] { return passage.arrived >= ticket; });
    return done ? Result::Done : Result::TimedOut;
}
