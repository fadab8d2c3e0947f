#include "bridge/ServiceThread.h"

#include <QCoreApplication>
#include <QEvent>

ServiceThread::ServiceThread() : QThread(nullptr) {}

void ServiceThread::startRunning()
{
    start();
    std::unique_lock<std::mutex> locker(lock);
    stateChanged.wait(locker, [this] { return running; });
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
