// Waits until the extension's worker thread has carried out every call posted
// to it so far. The native functions post their requests to the keypad service
// and return at once; the host waits here before it tells what reached the
// keypad. The worker is known from the status events the keypad service sends
// on it (the log events come from any thread and are not taken).
#pragma once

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

    // Posts a call behind the ones already waiting on the worker and waits for it.
    Result waitForWorker(int timeoutMs);

private:
    std::mutex m_lock;
    bool m_watching = false;
    QThread* m_worker = nullptr;
};
