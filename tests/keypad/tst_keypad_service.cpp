// The keypad service's life cycle: idle, searching and connected, restarts,
// stops with work still queued, and the end of the manager.
#include "KeypadServiceFixture.h"
#include "LogCapture.h"
#include "SentReports.h"
#include "device/XKeysDeviceWin.h"
#include "keypad/KeypadManager.h"
#include "standins/piehid/VirtualPieHid.h"

#include <QTimer>
#include <QtTest>

#include <atomic>

using QsLogging::Info;

namespace {

constexpr uint32_t Mv80Handle = 80;

bool attachMv80()
{
    return vpieAttach(VPIE_PRODUCT_MV80, VPIE_SELECTOR_KEYPAD, Mv80Handle) == 0;
}

bool pressMv80Key(int key)
{
    uint8_t report[VPIE_INPUT_REPORT_LENGTH];
    const uint32_t length = vpieBuildKeyReport(VPIE_PRODUCT_MV80, &key, 1, report, sizeof report);
    return length > 0 && vpieQueueReport(Mv80Handle, report, length) == 0;
}

// The levels of the status events sent at or after position `from`.
QStringList statusesSince(std::size_t from)
{
    QStringList levels;
    const std::vector<AirStandin::StatusEvent> events = AirStandin::events();
    for (std::size_t i = from; i < events.size(); ++i) {
        if (events[i].code == "StatusEvent")
            levels << QString::fromStdString(events[i].level);
    }
    return levels;
}

// Waits, without sleeping, until a timer of `ms` started now on the manager's
// thread has fired: timers started earlier with shorter delays fire first.
void waitForWorkerTimer(KeypadServiceFixture& service, int ms)
{
    QSemaphore fired;
    service.runOnWorker(
        [&] { QTimer::singleShot(ms, service.manager(), [&fired] { fired.release(); }); });
    QVERIFY(fired.tryAcquire(1, 10000));
}

} // namespace

class KeypadServiceTest : public QObject
{
    Q_OBJECT

private slots:
    void idleManagerHasNoHandler();
    void serviceGoesFromSearchingToConnectedAndBackToIdle();
    void firstAttemptComes50msAfterStart();
    void restartWhileConnectedStartsOverWithNewHandler();
    void pendingAttemptCancelled_data();
    void pendingAttemptCancelled();
    void restartCancelsPendingRetry();
    void attemptLeavesConnectedKeypadAlone();
    void requestDuringLightReset_data();
    void requestDuringLightReset();
    void signalsQueuedBeforeStopAreDropped();
    void closeKeypadsClosesWithoutStopping();
    void deletingManagerClosesKeypad();
};

// Before any start there is no handler: an attempt and a stop do nothing, and
// nothing is logged.
void KeypadServiceTest::idleManagerHasNoHandler()
{
    KeypadServiceFixture service;
    QVERIFY(attachMv80());

    QVERIFY(service.invoke("keypadConnectionAttempt"));
    QVERIFY(service.invoke("stopService"));
    service.settle();

    QCOMPARE(vpieOpenCount(Mv80Handle), 0u);
    QCOMPARE(AirStandin::eventCount(), std::size_t(0));
    QCOMPARE(LogCapture::lines().size(), 0);
    QCOMPARE(service.handlerCount(), 0);
    QVERIFY(!service.isKeypadConnected());
}

void KeypadServiceTest::serviceGoesFromSearchingToConnectedAndBackToIdle()
{
    KeypadServiceFixture service;
    QVERIFY(attachMv80());

    // Searching: a handler exists, nothing is connected, the first attempt is
    // still to come when startService returns.
    bool connected = true;
    uint32_t opened = 1;
    service.runOnWorker([&] {
        service.manager()->startService();
        connected = service.manager()->isKeypadConnected();
        opened = vpieOpenCount(Mv80Handle);
    });
    QVERIFY(!connected);
    QCOMPARE(opened, 0u);
    QCOMPARE(service.handlerCount(), 1);
    const int created = LogCapture::indexOf(Info, "Creating PI Engineering device handler ");
    QVERIFY(created >= 0);
    QVERIFY(LogCapture::indexOf(Info, "Enumerating PI Engineering devices... ", created) > created);

    // Connected, through the handler's queued status.
    QVERIFY(service.waitForStatus("XK_CONNECTED_80", 3000) >= 0);
    QVERIFY(service.isKeypadConnected());
    QVERIFY(vpieIsOpen(Mv80Handle));

    // Idle again: lights reset while the keypad is still open, then closed.
    vpieClearSent(Mv80Handle);
    LogCapture::clear();
    const std::size_t eventsBeforeStop = AirStandin::eventCount();
    QVERIFY(service.invoke("stopService"));
    service.settle();

    QVERIFY(!service.isKeypadConnected());
    QCOMPARE(SentReports::heads(Mv80Handle), SentReports::lightsReset());
    QVERIFY(!vpieIsOpen(Mv80Handle));
    QCOMPARE(vpieCloseCount(Mv80Handle), 1u);
    QCOMPARE(service.handlerCount(), 0); // the deferred deletion has run
    QVERIFY(LogCapture::indexOf(Info, "Stopping and deleting keypad service ") >= 0);
    QCOMPARE(AirStandin::eventCount(), eventsBeforeStop); // a stop sends no event
}

// Timers fire in the order of their deadlines: one of 40 ms started before the
// start fires before the first attempt, one of 150 ms started after it fires
// after the attempt.
void KeypadServiceTest::firstAttemptComes50msAfterStart()
{
    KeypadServiceFixture service;
    QVERIFY(attachMv80());
    std::atomic<uint32_t> openedAt40ms{1};
    std::atomic<uint32_t> openedAt150ms{0};
    QSemaphore fired;
    service.runOnWorker([&] {
        KeypadManager* manager = service.manager();
        QTimer::singleShot(40, Qt::PreciseTimer, manager,
                           [&] { openedAt40ms = vpieOpenCount(Mv80Handle); });
        manager->startService();
        QTimer::singleShot(150, Qt::PreciseTimer, manager, [&] {
            openedAt150ms = vpieOpenCount(Mv80Handle);
            fired.release();
        });
    });
    QVERIFY(fired.tryAcquire(1, 10000));
    QCOMPARE(openedAt40ms.load(), 0u);
    QCOMPARE(openedAt150ms.load(), 1u);
}

void KeypadServiceTest::restartWhileConnectedStartsOverWithNewHandler()
{
    KeypadServiceFixture service;
    QVERIFY(attachMv80());
    QVERIFY(service.startAndWaitFor("XK_CONNECTED_80"));
    QObject* firstHandler = nullptr;
    service.runOnWorker([&] { firstHandler = service.manager()->findChild<XKeysDeviceWin*>(); });

    vpieClearSent(Mv80Handle);
    LogCapture::clear();
    const std::size_t from = AirStandin::eventCount();
    bool connected = true;
    service.runOnWorker([&] {
        service.manager()->startService();
        connected = service.manager()->isKeypadConnected();
    });
    // Not connected until the new handler says so.
    QVERIFY(!connected);
    QCOMPARE(vpieCloseCount(Mv80Handle), 1u);
    QCOMPARE(SentReports::heads(Mv80Handle).mid(0, 6), SentReports::lightsReset());

    const int stopping = LogCapture::indexOf(Info, "Stopping and deleting keypad service ");
    const int creating = LogCapture::indexOf(Info, "Creating PI Engineering device handler ");
    QVERIFY(stopping >= 0);
    QVERIFY(creating > stopping);

    QVERIFY(service.waitForStatus("XK_CONNECTED_80", 3000, from) >= 0);
    QVERIFY(service.isKeypadConnected());
    QCOMPARE(vpieOpenCount(Mv80Handle), 2u);
    service.settle();
    QObject* secondHandler = nullptr;
    service.runOnWorker([&] { secondHandler = service.manager()->findChild<XKeysDeviceWin*>(); });
    QCOMPARE(service.handlerCount(), 1);
    QVERIFY(secondHandler != firstHandler);
}

// A stop, or a stop and a start, right after a start (all queued before the
// worker gets to them): the attempt the first start scheduled never runs.
void KeypadServiceTest::pendingAttemptCancelled_data()
{
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<uint32_t>("opens");
    QTest::addColumn<QStringList>("statuses");

    QTest::newRow("stop") << QStringList{"startService", "stopService"} << 0u << QStringList{};
    // The new handler's own attempt runs alone: the keypad is opened, lit and
    // announced once.
    QTest::newRow("restart") << QStringList{"startService", "stopService", "startService"} << 1u
                             << QStringList{"Status=XK_CONNECTED_80"};
}

void KeypadServiceTest::pendingAttemptCancelled()
{
    QFETCH(QStringList, requests);
    QFETCH(uint32_t, opens);
    QFETCH(QStringList, statuses);
    KeypadServiceFixture service;
    QVERIFY(attachMv80());

    service.holdWorker();
    for (const QString& request : requests)
        QVERIFY(service.invoke(qPrintable(request)));
    service.releaseWorker();
    waitForWorkerTimer(service, 300);
    service.settle();

    QCOMPARE(vpieOpenCount(Mv80Handle), opens);
    QCOMPARE(SentReports::heads(Mv80Handle),
             opens ? SentReports::lightsReset() : QList<QByteArray>{});
    QStringList levels;
    for (const AirStandin::StatusEvent& event : AirStandin::events())
        levels << QString::fromStdString(event.level);
    QCOMPARE(levels, statuses);
}

// The retry an unplugging scheduled does not outlive the service: a restart
// looks for the keypad again 50 ms later, not when the retry would have come.
void KeypadServiceTest::restartCancelsPendingRetry()
{
    KeypadServiceFixture service;
    QVERIFY(attachMv80());
    QVERIFY(service.startAndWaitFor("XK_CONNECTED_80"));
    const std::size_t from = AirStandin::eventCount();
    QCOMPARE(vpieUnplug(Mv80Handle), 0);
    QVERIFY(service.waitForStatus("XK_DISCONNECTED", 3000, from) >= 0);
    service.settle();
    QVERIFY(attachMv80());

    std::atomic<uint32_t> openedAt150ms{0};
    QSemaphore fired;
    service.runOnWorker([&] {
        KeypadManager* manager = service.manager();
        manager->stopService();
        manager->startService();
        QTimer::singleShot(150, Qt::PreciseTimer, manager, [&] {
            openedAt150ms = vpieOpenCount(Mv80Handle);
            fired.release();
        });
    });
    QVERIFY(fired.tryAcquire(1, 10000));
    QCOMPARE(openedAt150ms.load(), 2u);
}

// An attempt while the keypad is reported connected: no reopening, no light
// reset, no status.
void KeypadServiceTest::attemptLeavesConnectedKeypadAlone()
{
    KeypadServiceFixture service;
    QVERIFY(attachMv80());
    QVERIFY(service.startAndWaitFor("XK_CONNECTED_80"));
    service.settle();
    vpieClearSent(Mv80Handle);
    const std::size_t from = AirStandin::eventCount();

    QVERIFY(service.invoke("keypadConnectionAttempt"));
    service.settle();

    QCOMPARE(vpieOpenCount(Mv80Handle), 1u);
    QCOMPARE(vpieSentCount(Mv80Handle), 0u);
    QCOMPARE(AirStandin::eventCount(), from);
    QVERIFY(service.isKeypadConnected());
}

// A restart or a stop that arrives while the first attempt is still sending
// the light reset to a slow keypad: the old handler's connected status comes in
// after the request. After a restart the new handler connects the keypad
// itself; after a stop the application hears of no connection.
void KeypadServiceTest::requestDuringLightReset_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QStringList>("statusesAfter");
    QTest::newRow("restart") << QByteArray("startService") << QStringList{"Status=XK_CONNECTED_80"};
    QTest::newRow("stop") << QByteArray("stopService") << QStringList{};
}

void KeypadServiceTest::requestDuringLightReset()
{
    QFETCH(QByteArray, request);
    QFETCH(QStringList, statusesAfter);
    const bool restart = !statusesAfter.isEmpty();
    KeypadServiceFixture service;
    QVERIFY(attachMv80());
    vpieSetSendDelay(80); // the light reset takes 480 ms

    QVERIFY(service.invoke("startService"));
    QTRY_VERIFY_WITH_TIMEOUT(vpieSentCount(Mv80Handle) >= 1, 5000);
    const std::size_t from = AirStandin::eventCount();
    QVERIFY(service.invoke(request.constData()));
    QCOMPARE(vpieSentCount(Mv80Handle) < 6, true); // still inside the light reset
    if (restart)
        QTRY_COMPARE_WITH_TIMEOUT(vpieOpenCount(Mv80Handle), 2u, 5000);
    service.settle();

    QCOMPARE(statusesSince(from), statusesAfter);
    QCOMPARE(service.isKeypadConnected(), restart);
    QCOMPARE(vpieIsOpen(Mv80Handle) != 0, restart);
    QCOMPARE(service.handlerCount(), restart ? 1 : 0);
    if (restart) {
        QVERIFY(pressMv80Key(7));
        QVERIFY(AirStandin::waitForEvent("KeyDownEvent", "KeyIndex=7", 3000, from) >= 0);
    }
}

// A key press and an unplugging that the handler queued before the stop do
// not reach the application after it.
void KeypadServiceTest::signalsQueuedBeforeStopAreDropped()
{
    KeypadServiceFixture service;
    QVERIFY(attachMv80());
    QVERIFY(service.startAndWaitFor("XK_CONNECTED_80"));
    service.settle();
    LogCapture::clear();
    const std::size_t from = AirStandin::eventCount();

    service.holdWorker();
    QVERIFY(service.invoke("stopService")); // queued first
    QVERIFY(pressMv80Key(3));
    QVERIFY(vpieWaitIdle(5000) == 0);
    QCOMPARE(vpieUnplug(Mv80Handle), 0);
    QVERIFY(vpieWaitIdle(5000) == 0);
    service.releaseWorker();
    service.settle();

    QCOMPARE(AirStandin::eventCount(), from);
    QVERIFY(!service.isKeypadConnected());
    QVERIFY(LogCapture::indexOf(Info, "Stopping and deleting keypad service ") >= 0);
    // The handler did send both: the key was decoded and the unplugging noted.
    QVERIFY(LogCapture::indexOf(QsLogging::Trace, "Key 3 pressed ") >= 0);
    QCOMPARE(vpieReleaseCount(Mv80Handle), 1u);
}

// The closing at the end of the worker thread: the keypad is closed, and
// nothing else happens: no light reset, no status, the handler stays.
void KeypadServiceTest::closeKeypadsClosesWithoutStopping()
{
    KeypadServiceFixture service;
    QVERIFY(attachMv80());
    QVERIFY(service.startAndWaitFor("XK_CONNECTED_80"));
    service.settle();
    vpieClearSent(Mv80Handle);
    const std::size_t from = AirStandin::eventCount();

    service.runOnWorker([&] { service.manager()->closeKeypads(); });
    service.settle();

    QVERIFY(!vpieIsOpen(Mv80Handle));
    QCOMPARE(vpieCloseCount(Mv80Handle), 1u);
    QCOMPARE(vpieSentCount(Mv80Handle), 0u);
    QCOMPARE(AirStandin::eventCount(), from);
    QCOMPARE(service.handlerCount(), 1);

    // The handler's own close, when the manager goes, finds nothing to do.
    service.shutdown();
    QCOMPARE(vpieCloseCount(Mv80Handle), 1u);
}

void KeypadServiceTest::deletingManagerClosesKeypad()
{
    KeypadServiceFixture service;
    QVERIFY(attachMv80());
    QVERIFY(service.startAndWaitFor("XK_CONNECTED_80"));

    service.shutdown();

    QVERIFY(!vpieIsOpen(Mv80Handle));
    QCOMPARE(vpieCloseCount(Mv80Handle), 1u);
    QCOMPARE(vpieOpenHandleCount(), 0u);
}

QTEST_GUILESS_MAIN(KeypadServiceTest)
#include "tst_keypad_service.moc"
