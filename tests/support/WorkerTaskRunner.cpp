/*
 * Hands a function to another thread's event loop and blocks the caller until it has run. run()
 * stores the task and queues runPending, while hold() parks the thread until release(). Both wait
 * for that thread to answer, so they must be called from a different one.
 */
#include "WorkerTaskRunner.h"

#include <QMetaObject>

void WorkerTaskRunner::run(const std::function<void()>& task)
{
    std::lock_guard<std::mutex> myTurn(turn);
    std::unique_lock<std::mutex> guard(lock);
    pending = task;
    done = false;
    QMetaObject::invokeMethod(this, "runPending", Qt::QueuedConnection);
    changed.wait(guard, [this] { return done; });
}

void WorkerTaskRunner::runPending()
{
    std::function<void()> task;
    {
        std::lock_guard<std::mutex> guard(lock);
        // Taken out under the lock but run without it, so a long task does not block release().
        task.swap(pending);
    }
    if (task)
        task();
    // Notified under the lock: the waiting thread may destroy the runner as
    // soon as it sees `done`.
    std::lock_guard<std::mutex> guard(lock);
    done = true;
    changed.notify_all();
}

void WorkerTaskRunner::hold()
{
    std::unique_lock<std::mutex> guard(lock);
    holding = false;
    released = false;
    QMetaObject::invokeMethod(this, "holdUntilReleased", Qt::QueuedConnection);
    changed.wait(guard, [this] { return holding; });
}

void WorkerTaskRunner::release()
{
    std::lock_guard<std::mutex> guard(lock);
    released = true;
    changed.notify_all();
}

void WorkerTaskRunner::holdUntilReleased()
{
    std::unique_lock<std::mutex> guard(lock);
    holding = true;
    changed.notify_all();
    changed.wait(guard, [this] { return released; });
}
