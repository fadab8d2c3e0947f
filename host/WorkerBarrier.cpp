#include "host/WorkerBarrier.h"

#include <QAbstractEventDispatcher>
#include <QMetaObject>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <memory>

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

    // Shared with the posted call, which may run after a time-out.
    struct Arrival
    {
        std::mutex lock;
        std::condition_variable arrived;
        bool done = false;
    };
    const auto arrival = std::make_shared<Arrival>();
    QMetaObject::invokeMethod(
        dispatcher,
        [arrival] {
            {
                std::lock_guard<std::mutex> guard(arrival->lock);
                arrival->done = true;
            }
            arrival->arrived.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock<std::mutex> guard(arrival->lock);
    const bool done = arrival->arrived.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                                [&arrival] { return arrival->done; });
    return done ? Result::Done : Result::TimedOut;
}
