// The keypad service's life cycle: idle, searching and connected, restarts,
// stops with work still queued, and the end of the manager.
#include "KeypadServiceFixture.h"
#include "LogCapture.h"
#include "device/XKeysDeviceWin.h"
#include "keypad/KeypadManager.h"
#include "standins/piehid/VirtualPieHid.h"

#include <QTimer>
#include <QtTest>

using QsLogging::Info;

namespace {

constexpr uint32_t Mv80Handle = 80;

bool attachMv80()
{
    return vpieAttach(VPIE_PRODUCT_MV80, VPIE_SELECTOR_KEYPAD, Mv80Handle) == 0;
}

// Waits, without sleeping, until a timer of `ms` started now on the manager's
// thread has fired: timers started earlier with shorter delays fire first.
void waitForWorkerTimer(KeypadServiceFixture& service, int ms)
{
    QSemaphore fired;
    service.runOnWorker([&] {
        QTimer::singleShot(ms, service.manager(), [&fired] { fired.release(); });
    });
    QVERIFY(fired.tryAcquire(1, 10000));
}

} // namespace

class KeypadServiceTest : public QObject
{
    Q_OBJECT

private slots:
    void idleManagerHasNoHandler();
    void serviceGoesFromSearchingToConnectedAndBackToIdle();
    void restartWhileConnectedStartsOverWithNewHandler();
    void attemptPendingAtStopDoesNothing();
    void attemptPendingAtRestartRunsOnNewHandler();
    void signalsQueuedBeforeStopAreStillDelivered();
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
    // still to come.
    QVERIFY(service.invoke("startService"));
    QVERIFY(!service.isKeypadConnected());
    QCOMPARE(service.handlerCount(), 1);
    QCOMPARE(vpieOpenCount(Mv80Handle), 0u);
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
    QCOMPARE(sentCommands(Mv80Handle), lightResetCommands());
    QVERIFY(!vpieIsOpen(Mv80Handle));
    QCOMPARE(vpieCloseCount(Mv80Handle), 1u);
    QCOMPARE(service.handlerCount(), 0);   // the deferred deletion has run
    QVERIFY(LogCapture::indexOf(Info, "Stopping and deleting keypad service ") >= 0);
    QCOMPARE(AirStandin::eventCount(), eventsBeforeStop);   // a stop sends no event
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
    QVERIFY(service.invoke("startService"));
    // Not connected until the new handler says so.
    QVERIFY(!service.isKeypadConnected());
    QCOMPARE(vpieCloseCount(Mv80Handle), 1u);
    QCOMPARE(sentCommands(Mv80Handle).mid(0, 6), lightResetCommands());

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

// A stop right after a start: the 50 ms attempt fires without a handler.
void KeypadServiceTest::attemptPendingAtStopDoesNothing()
{
    KeypadServiceFixture service;
    QVERIFY(attachMv80());

    QVERIFY(service.invoke("startService"));
    QVERIFY(service.invoke("stopService"));
    waitForWorkerTimer(service, 300);
    service.settle();

    QCOMPARE(vpieOpenCount(Mv80Handle), 0u);
    QCOMPARE(AirStandin::eventCount(), std::size_t(0));
}

// An attempt scheduled by the first start also runs, on the new handler.
void KeypadServiceTest::attemptPendingAtRestartRunsOnNewHandler()
{
    KeypadServiceFixture service;   // no keypad: every attempt reports XK_ERROR

    QVERIFY(service.invoke("startService"));
    QVERIFY(service.invoke("stopService"));
    QVERIFY(service.invoke("startService"));
    waitForWorkerTimer(service, 300);
    service.settle();

    const std::vector<AirStandin::StatusEvent> events = AirStandin::events();
    QCOMPARE(events.size(), std::size_t(2));
    for (const AirStandin::StatusEvent& e : events) {
        QCOMPARE(e.code, std::string("StatusEvent"));
        QCOMPARE(e.level, std::string("Status=XK_ERROR"));
    }
}

// A key press and an unplugging that the handler queued before the stop still
// reach the application after it.
void KeypadServiceTest::signalsQueuedBeforeStopAreStillDelivered()
{
    KeypadServiceFixture service;
    QVERIFY(attachMv80());
    QVERIFY(service.startAndWaitFor("XK_CONNECTED_80"));
    LogCapture::clear();
    const std::size_t from = AirStandin::eventCount();

    service.holdWorker();
    QVERIFY(service.invoke("stopService"));   // queued first
    const int keyDown[] = {3};
    uint8_t report[VPIE_INPUT_REPORT_LENGTH];
    const uint32_t length = vpieBuildKeyReport(VPIE_PRODUCT_MV80, keyDown, 1, report, sizeof report);
    QVERIFY(length > 0);
    QCOMPARE(vpieQueueReport(Mv80Handle, report, length), 0);
    QVERIFY(vpieWaitIdle(5000) == 0);
    QCOMPARE(vpieUnplug(Mv80Handle), 0);
    QVERIFY(vpieWaitIdle(5000) == 0);
    service.releaseWorker();

    QVERIFY(AirStandin::waitForEvent("KeyDownEvent", "KeyIndex=3", 3000, from) >= 0);
    QVERIFY(service.waitForStatus("XK_DISCONNECTED", 3000, from) >= 0);
    service.settle();
    QVERIFY(!service.isKeypadConnected());

    const int stopped = LogCapture::indexOf(Info, "Stopping and deleting keypad service ");
    const int keyEvent = LogCapture::indexOf(
        QsLogging::Trace,
        "Dispatching Event to AIR application \"KeyDownEvent\" \"KeyIndex=3\" ");
    QVERIFY(stopped >= 0);
    QVERIFY(keyEvent > stopped);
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
