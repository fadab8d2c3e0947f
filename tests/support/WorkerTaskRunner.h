#pragma once

#include <QObject>

#include <condition_variable>
#include <functional>
#include <mutex>

// Runs test code on a worker thread's event loop, between the events the
// thread handles anyway. The code and its results are handed over under a
// std::mutex rather than through Qt's event queue alone, so that
// ThreadSanitizer (which cannot see into the uninstrumented Qt library) sees
// the hand-over.
class WorkerTaskRunner : public QObject
{
    Q_OBJECT

public:
    // Runs `task` on the runner's thread and waits until it has returned;
    // callers on several threads take turns.
    void run(const std::function<void()>& task);
    // Makes the runner's thread wait inside one event until release().
    void hold();
    void release();

private slots:
    void runPending();
    void holdUntilReleased();

private:
    std::mutex turn;
    std::mutex lock;
    std::condition_variable changed;
    std::function<void()> pending;
    bool done = false;
    bool holding = false;
    bool released = false;
};
