// Waits until the extension's worker thread has carried out every call posted
// to it so far. The native functions post their requests to the keypad service
// and return at once; the host waits here before it tells what reached the
// keypad. The worker is known from the status events the keypad service sends
// on it (the log events come from any thread and are not taken).
//
// An extension on the host's Qt (the build's libMervakANE.so) has a worker the
// host's Qt knows: the host posts a call behind the waiting ones and waits for
// it. An extension with a Qt of its own inside (the packaged libMervakANE.so)
// has a worker the host's Qt cannot post to: the host then waits until that
// thread sleeps in its event loop's wait, which the worker enters only once no
// posted call is left (Linux tells it in /proc/self/task/ID/).
#pragma once

#include <sys/types.h>

#include <mutex>
#include <string>

class QThread;

class WorkerBarrier
{
public:
    enum class Result
    {
        Done,     // the worker has carried out every call posted before the wait
        NoWorker, // no status event has come from a worker yet
        TimedOut
    };

    // From the status event listener, on the thread that sends the event.
    void eventSent(const std::string& code);
    // Before the host finalizes or initializes a context, which ends the worker,
    // forget it; after a context initialization, watch for the new one.
    void forget();
    void watch();

    // Waits until the worker has carried out the calls posted before.
    Result waitForWorker(int timeoutMs);

    // Whether thread `threadId` of this process sleeps, and has slept since
    // before the look, in a wait for file descriptors (poll, select, epoll):
    // where an event loop waits for work.
    static bool sleepsInEventLoopWait(pid_t threadId);

private:
    Result waitForIdleThread(pid_t threadId, int timeoutMs);

    std::mutex m_lock;
    bool m_watching = false;
    QThread* m_worker = nullptr;
    pid_t m_workerThreadId = 0;
};
