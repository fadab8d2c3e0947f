#include "bridge/ServiceThread.h"

#include <QCoreApplication>
#include <QEvent>

ServiceThread::ServiceThread() : QThread(nullptr) {}

bool ServiceThread::startRunning()
{
    start();
    // A thread that could not be created is not running: start() has said
    // why on the debug output and returned, and no run() will ever report in.
    if (!isRunning())
        return false;
    std::unique_lock<std::mutex> locker(lock);
    stateChanged.wait(locker, [this] { return running; });
    return true;
}

void ServiceThread::stopRunning()
{
    quit();
    {
        std::lock_guard<std::mutex> locker(lock);
        stopRequested = true;
        stateChanged.notify_all();
    }
    wait();
    std::lock_guard<std::mutex> locker(lock);
}

void ServiceThread::setFinalWork(std::function<void()> work)
{
    finalWork = std::move(work);
}

void ServiceThread::run()
{
    {
        std::lock_guard<std::mutex> locker(lock);
        running = true;
        stateChanged.notify_all();
    }
    exec();
    if (finalWork)
        finalWork();
    // Objects whose deletion was deferred go now, still on this thread.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The loop only ends when stopRunning asks it to; the thread ends after
    // that request is complete.
    std::unique_lock<std::mutex> locker(lock);
    stateChanged.wait(locker, [this] { return stopRequested; });
}
