#include "host/WorkerBarrier.h"

#include <QAbstractEventDispatcher>
#include <QMetaObject>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <cstdint>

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

} // namespace

void WorkerBarrier::eventSent(const std::string& code)
{
    if (code == "LogEvent")
        return;
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_watching)
        m_worker = QThread::currentThread();
}

void WorkerBarrier::forget()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_watching = false;
    m_worker = nullptr;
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
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_worker)
            dispatcher = QAbstractEventDispatcher::instance(m_worker);
    }
    if (!dispatcher)
        return Result::NoWorker;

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
