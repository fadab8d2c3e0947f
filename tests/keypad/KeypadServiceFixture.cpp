#include "KeypadServiceFixture.h"

#include "LogCapture.h"
#include "WorkerTaskRunner.h"
#include "device/XKeysDeviceWin.h"
#include "keypad/KeypadManager.h"
#include "standins/piehid/VirtualPieHid.h"

#include <QMetaObject>
#include <QThread>

namespace {

constexpr int SettleTimeoutMs = 5000;

} // namespace

FREContext KeypadServiceFixture::testContext()
{
    // Only the address matters: it is non-null and the same on every call, so tests can compare an
    // event's context with it.
    static int contextHandle;
    return &contextHandle;
}

KeypadServiceFixture::KeypadServiceFixture(FREContext context)
    : worker(new QThread), keypadManager(new KeypadManager(context)),
      runner(new WorkerTaskRunner)
{
    vpieReset();
    AirStandin::reset();
    LogCapture::install();
    LogCapture::clear();
    XKeysDeviceWin::setCloseWaitMilliseconds(0);
    KeypadManager::resetConnectionDelays();

    // Both objects must be moved before any call is queued, since a queued call runs in the thread
    // its receiver lives in.
    keypadManager->moveToThread(worker);
    runner->moveToThread(worker);
    worker->start();
}

KeypadServiceFixture::~KeypadServiceFixture()
{
    shutdown();
}

void KeypadServiceFixture::shutdown()
{
    // A null worker marks a finished shutdown, so the destructor may follow an explicit call.
    if (!worker)
        return;
    // Everything the worker did so far is handed over before the teardown.
    runOnWorker([] {});
    // The thread must have ended before the manager and runner are deleted here, or an event could
    // still be running on them.
    worker->quit();
    worker->wait();
    delete worker;
    worker = nullptr;
    delete keypadManager;
    keypadManager = nullptr;
    delete runner;
    runner = nullptr;
}

bool KeypadServiceFixture::invoke(const char* method, const QVector<quint32>& a)
{
    const Qt::ConnectionType queued = Qt::QueuedConnection;
    // The argument count picks the overload; one argument, for example, gives false with nothing
    // queued.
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
    // A queued call copies its arguments by type name, so KEYPAD_STATUS must be registered with Qt
    // first.
    return QMetaObject::invokeMethod(keypadManager, "onKeyPadConnectStatus",
                                     Qt::QueuedConnection,
                                     Q_ARG(KEYPAD_STATUS, static_cast<KEYPAD_STATUS>(state)),
                                     Q_ARG(QString, info));
}

void KeypadServiceFixture::runOnWorker(const std::function<void()>& work)
{
    runner->run(work);
}

void KeypadServiceFixture::settle()
{
    // The library goes first because its deliveries queue the calls that the two passes then
    // flush.
    vpieWaitIdle(SettleTimeoutMs);
    // The first pass runs what is queued now; the second what that queued.
    runOnWorker([] {});
    runOnWorker([] {});
}

bool KeypadServiceFixture::isKeypadConnected()
{
    bool connected = false;
    // Capturing the local by reference works because runOnWorker returns only after the lambda has
    // run.
    runOnWorker([&] { connected = keypadManager->isKeypadConnected(); });
    return connected;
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
    // Calls queued meanwhile stay pending, and runOnWorker cannot complete until the release.
    runner->hold();
}

void KeypadServiceFixture::releaseWorker()
{
    runner->release();
}

bool KeypadServiceFixture::startAndWaitFor(const QString& status, int timeoutMs)
{
    // Taken before the start, so a quick event is not missed and an older one does not match.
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

QVector<QByteArray> sentCommands(uint32_t handle)
{
    QVector<QByteArray> commands;
    const uint32_t count = vpieSentCount(handle);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t report[VPIE_MAX_REPORT_LENGTH];
        const uint32_t length = vpieSentReport(handle, i, report, sizeof report);
        // Skips the leading byte and keeps at most five: a length of 36 gives bytes 1 to 5, a
        // length of 4 gives three.
        commands.append(QByteArray(reinterpret_cast<const char*>(report) + 1,
                                   int(qMin<uint32_t>(length, 6)) - 1));
    }
    return commands;
}

QByteArray command(int code, int p1, int p2, int p3, int p4)
{
    QByteArray bytes;
    // Values above 127 keep their bit pattern, so 182 becomes byte 0xB6 and compares equal to the
    // sent one.
    for (int b : {code, p1, p2, p3, p4})
        bytes.append(static_cast<char>(b));
    return bytes;
}

QVector<QByteArray> lightResetCommands()
{
    // Order counts when lists are compared; omitted parameters are zero, so the third entry is
    // 180, 20, 0, 0, 0.
    return {command(182, 0), command(182, 1), command(180, 20),
            command(179, 7, 0), command(179, 6, 0), command(187, 150, 150)};
}
