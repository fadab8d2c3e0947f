#include "bridge/ServiceThread_p.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QMetaObject>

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
    QEventLoop* quitTarget = nullptr;
    {
        std::lock_guard<std::mutex> locker(lock);
        stopRequested = true;
        quitTarget = loop;
        stateChanged.notify_all();
    }
    // Posted events are delivered in the order they were posted: the requests
    // already queued (a stop, a light command) are carried out before the loop
    // quits. Posted by name, so that the request is Qt's own to hand over.
    if (!quitTarget || !QMetaObject::invokeMethod(quitTarget, "quit", Qt::QueuedConnection))
        quit();
    wait();
    std::lock_guard<std::mutex> locker(lock);
}

void ServiceThread::setFinalWork(std::function<void()> work)
{
    finalWork = std::move(work);
}

void ServiceThread::run()
{
    QEventLoop eventLoop;
    {
        std::lock_guard<std::mutex> locker(lock);
        loop = &eventLoop;
        running = true;
        stateChanged.notify_all();
    }
    eventLoop.exec();
    if (finalWork)
        finalWork();
    // What was posted while the loop quit and the final work ran (what the
    // keypad reported during the waits of its closing) is delivered now.
    QCoreApplication::sendPostedEvents();
    // Objects whose deletion was deferred go now, still on this thread.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The loop only ends when stopRunning asks it to; the thread ends after
    // that request is complete.
    std::unique_lock<std::mutex> locker(lock);
    stateChanged.wait(locker, [this] { return stopRequested; });
    loop = nullptr;
}
