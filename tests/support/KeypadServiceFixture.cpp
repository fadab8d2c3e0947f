#include "KeypadServiceFixture.h"

#include "LogCapture.h"
#include "WorkerTaskRunner.h"
#include "bridge/ServiceThread_p.h"
#include "device/XKeysDeviceWin.h"
#include "keypad/KeypadManager.h"
#include "standins/piehid/VirtualPieHid.h"

#include <QMetaObject>

#include <chrono>

namespace {

constexpr int SettleTimeoutMs = 10000;

} // namespace

FREContext KeypadServiceFixture::testContext()
{
    // Only the address matters: it is not null and stays the same on each call.
    static int contextHandle;
    return &contextHandle;
}

KeypadServiceFixture::KeypadServiceFixture(FREContext context, Start start)
    : worker(new ServiceThread), keypadManager(new KeypadManager(context)),
      runner(new WorkerTaskRunner)
{
    if (start == Start::Fresh) {
        vpieReset();
        AirStandin::reset();
        LogCapture::attach();
        LogCapture::clear();
        QsLogging::Logger::singleton().setThreshold(QsLogging::Trace);
        KeypadManager::resetConnectionDelays();
    }
    XKeysDeviceWin::setCloseWaitMilliseconds(0);
    // Set before the worker starts, so that no event of this fixture's service is missed in the
    // count.
    AirStandin::setEventListener([this](const AirStandin::StatusEvent& event) { onEvent(event); });

    // Both objects move to the worker, so their queued slots run there, one after another.
    keypadManager->moveToThread(worker);
    runner->moveToThread(worker);
    if (!worker->startRunning())
        qFatal("cannot start the worker thread");
}

KeypadServiceFixture::~KeypadServiceFixture()
{
    // The worker ends first; the listener captures this fixture and has to stay valid while the
    // worker can still send events.
    shutdown();
    AirStandin::setEventListener(nullptr);
}

void KeypadServiceFixture::shutdown()
{
    // A null worker marks a finished shutdown, so the destructor does nothing more after a test
    // has called this itself.
    if (!worker)
        return;
    // Everything the worker did so far is handed over before the teardown.
    runOnWorker([] {});
    // The thread has to end before the deletes below: a QObject may not be deleted from outside
    // while its own thread could be handling events for it.
    worker->stopRunning();
    delete worker;
    worker = nullptr;
    delete keypadManager;
    keypadManager = nullptr;
    delete runner;
    runner = nullptr;
}

void KeypadServiceFixture::onEvent(const AirStandin::StatusEvent& event)
{
    const QString code = QString::fromStdString(event.code);
    const QString level = QString::fromStdString(event.level);
    std::function<void(const QString&, const QString&)> observe;
    {
        std::lock_guard<std::mutex> guard(eventLock);
        if (code == QLatin1String("StatusEvent") &&
            level.startsWith(QLatin1String("Status=XK_CONNECTED")))
            ++connectedCount;
        // Copied under the lock but called after it is released, so an observer may itself call
        // connections() or setObserver() without a deadlock.
        observe = observer;
    }
    connected.notify_all();
    if (observe)
        observe(code, level);
}

bool KeypadServiceFixture::invoke(const char* method, const QVector<quint32>& a)
{
    const Qt::ConnectionType queued = Qt::QueuedConnection;
    // The number of arguments picks the call: 0, 2, 3 or 4 values are passed on, while 1 or 5 give
    // false and queue nothing. True means that the call was queued, not that it has run.
    switch (a.size()) {
    case 0:
        return QMetaObject::invokeMethod(keypadManager, method, queued);
    case 2:
        return QMetaObject::invokeMethod(keypadManager, method, queued, Q_ARG(quint32, a[0]),
                                         Q_ARG(quint32, a[1]));
    case 3:
        return QMetaObject::invokeMethod(keypadManager, method, queued, Q_ARG(quint32, a[0]),
                                         Q_ARG(quint32, a[1]), Q_ARG(quint32, a[2]));
    case 4:
        return QMetaObject::invokeMethod(keypadManager, method, queued, Q_ARG(quint32, a[0]),
                                         Q_ARG(quint32, a[1]), Q_ARG(quint32, a[2]),
                                         Q_ARG(quint32, a[3]));
    default:
        return false;
    }
}

bool KeypadServiceFixture::invokeWithInts(const char* method, const QVector<int>& a)
{
    const Qt::ConnectionType queued = Qt::QueuedConnection;
    switch (a.size()) {
    case 1:
        return QMetaObject::invokeMethod(keypadManager, method, queued, Q_ARG(int, a[0]));
    case 3:
        return QMetaObject::invokeMethod(keypadManager, method, queued, Q_ARG(int, a[0]),
                                         Q_ARG(int, a[1]), Q_ARG(int, a[2]));
    default:
        return false;
    }
}

bool KeypadServiceFixture::invokeStatus(int state, const QString& info)
{
    // A queued call copies its arguments, so KEYPAD_STATUS must be registered with Qt's meta-type
    // system under that name.
    return QMetaObject::invokeMethod(keypadManager, "onKeyPadConnectStatus", Qt::QueuedConnection,
                                     Q_ARG(KEYPAD_STATUS, static_cast<KEYPAD_STATUS>(state)),
                                     Q_ARG(QString, info));
}

void KeypadServiceFixture::runOnWorker(const std::function<void()>& work)
{
    runner->run(work);
}

void KeypadServiceFixture::waitForWorker()
{
    // The empty task is queued behind the calls already posted, so its return shows that they have
    // been handled.
    runOnWorker([] {});
}

void KeypadServiceFixture::settle()
{
    // The HID library comes first, because what it delivers can queue further calls to the
    // manager.
    vpieWaitIdle(SettleTimeoutMs);
    // The first pass runs what is queued now; the second what that queued.
    waitForWorker();
    waitForWorker();
}

bool KeypadServiceFixture::isKeypadConnected()
{
    bool isConnected = false;
    // Capturing the local by reference works because runOnWorker returns only after the task has
    // run.
    runOnWorker([&] { isConnected = keypadManager->isKeypadConnected(); });
    return isConnected;
}

int KeypadServiceFixture::handlerCount()
{
    int count = 0;
    runOnWorker([&] {
        count = keypadManager->findChildren<XKeysDeviceWin*>(QString(), Qt::FindDirectChildrenOnly)
                    .size();
    });
    return count;
}

void KeypadServiceFixture::holdWorker()
{
    runner->hold();
}

void KeypadServiceFixture::releaseWorker()
{
    runner->release();
}

bool KeypadServiceFixture::startAndWaitFor(const QString& status, int timeoutMs)
{
    // Taken before the call, so that the same status from an earlier start does not count as the
    // answer to this one.
    const std::size_t from = AirStandin::eventCount();
    return invoke("startService") && waitForStatus(status, timeoutMs, from) >= 0;
}

long KeypadServiceFixture::waitForStatus(const QString& status, int timeoutMs, std::size_t from,
                                         AirStandin::StatusEvent* found)
{
    const std::string level = "Status=" + status.toStdString();
    return AirStandin::waitForEvent(
        [&](const AirStandin::StatusEvent& e) {
            return e.code == "StatusEvent" && e.level == level;
        },
        timeoutMs, from, found);
}

bool KeypadServiceFixture::waitForConnections(int count, int timeoutMs)
{
    std::unique_lock<std::mutex> guard(eventLock);
    // The count runs from the fixture's construction: to wait for a second connection, pass 2, not
    // 1. Returns at once when the count is already reached.
    return connected.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                              [&] { return connectedCount >= count; });
}

int KeypadServiceFixture::connections()
{
    std::lock_guard<std::mutex> guard(eventLock);
    return connectedCount;
}

void KeypadServiceFixture::setObserver(std::function<void(const QString&, const QString&)> observe)
{
    std::lock_guard<std::mutex> guard(eventLock);
    observer = std::move(observe);
}
