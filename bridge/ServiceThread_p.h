// The worker thread of the keypad service: a plain Qt thread running its own
// event loop, started and stopped with a hand-over through a standard mutex.
// Qt's own thread start, wake-up and wait synchronise in ways ThreadSanitizer
// cannot follow; the hand-over makes the order of the two threads' work plain
// to it: the worker's set-up happens before the first request posted to it,
// the request to stop before the worker's end, and everything the worker did
// before the teardown that follows the stop.
#pragma once

#include <QThread>

class QEventLoop;

#include <condition_variable>
#include <functional>
#include <mutex>

class ServiceThread : public QThread
{
    Q_OBJECT

public:
    ServiceThread();

    // Starts the thread and returns once its event loop's machinery exists;
    // false, at once, when the system could not create the thread.
    bool startRunning();
    // Makes the event loop quit once it has carried out, in order, everything
    // posted to the thread before this call, and returns once the thread has
    // finished: nothing the thread was asked to do is left undone, and nothing
    // of it runs after the return.
    void stopRunning();
    // Work the thread does itself as soon as its event loop has ended, while
    // its event dispatcher still exists. Set before startRunning. What is
    // posted to the thread until this work has ended is still delivered
    // after it.
    void setFinalWork(std::function<void()> work);

protected:
    void run() override;

private:
    std::mutex lock;
    std::condition_variable stateChanged;
    bool running = false;
    bool stopRequested = false;
    // The worker's event loop while it runs: the request to quit is posted
    // to it, behind everything posted to the thread before.
    QEventLoop* loop = nullptr;
    std::function<void()> finalWork;
};
