#include "WorkerService.h"

#include "device/XKeysDeviceWin.h"
#include "keypad/KeypadManager.h"
#include "standins/air/AirStandin.h"
#include "standins/piehid/VirtualPieHid.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGenericArgument>
#include <QMetaObject>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <mutex>

// Qt's own thread start, wake-up and wait synchronise in ways ThreadSanitizer
// cannot follow. The worker's last act before it ends goes through a standard
// mutex as well, so everything the worker did is seen to happen before the
// teardown that follows stop().
class WorkerThread : public QThread
{
public:
    void stop()
    {
        quit();
        {
            std::unique_lock<std::mutex> guard(mutex);
            ended.wait(guard, [this] { return loopEnded; });
        }
        wait();
    }

protected:
    void run() override
    {
        exec();
        // Deferred deletions (a stopped device handler) go now, on this thread.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::lock_guard<std::mutex> guard(mutex);
        loopEnded = true;
        ended.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable ended;
    bool loopEnded = false;
};

WorkerService::WorkerService(FREContext context)
    : worker(new WorkerThread), manager(new KeypadManager(context))
{
    XKeysDeviceWin::setCloseWaitMilliseconds(0);
    AirStandin::setEventListener([this](const AirStandin::StatusEvent& event) {
        const QString code = QString::fromStdString(event.code);
        const QString level = QString::fromStdString(event.level);
        std::function<void(const QString&, const QString&)> observe;
        {
            std::lock_guard<std::mutex> guard(mutex);
            if (code == QLatin1String("StatusEvent") && level.startsWith(QLatin1String("Status=XK_CONNECTED")))
                ++connectedCount;
            observe = observer;
        }
        connected.notify_all();
        if (observe)
            observe(code, level);
    });
    manager->moveToThread(worker);
    worker->start();
}

WorkerService::~WorkerService()
{
    shutdown();
    AirStandin::setEventListener(nullptr);
}

FREContext WorkerService::testContext()
{
    static int handle;
    return &handle;
}

void WorkerService::invoke(const char* method, const QVector<uint>& a)
{
    const auto arg = [&a](int i) {
        return i < a.size() ? QGenericArgument("quint32", &a[i]) : QGenericArgument();
    };
    QMetaObject::invokeMethod(manager, method, Qt::QueuedConnection, arg(0), arg(1), arg(2),
                              arg(3));
}

void WorkerService::settle()
{
    vpieWaitIdle(10000);
    // Twice: the first pass may post the signals of what it handled.
    waitForWorker();
    waitForWorker();
}

void WorkerService::waitForWorker()
{
    QMetaObject::invokeMethod(manager, [] {}, Qt::BlockingQueuedConnection);
}

bool WorkerService::waitForConnections(int count, int timeoutMs)
{
    std::unique_lock<std::mutex> guard(mutex);
    return connected.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                              [&] { return connectedCount >= count; });
}

int WorkerService::connections()
{
    std::lock_guard<std::mutex> guard(mutex);
    return connectedCount;
}

void WorkerService::setObserver(std::function<void(const QString&, const QString&)> observe)
{
    std::lock_guard<std::mutex> guard(mutex);
    observer = std::move(observe);
}

void WorkerService::shutdown()
{
    if (!worker)
        return;
    worker->stop();
    delete worker;
    worker = nullptr;
    delete manager;
    manager = nullptr;
}
