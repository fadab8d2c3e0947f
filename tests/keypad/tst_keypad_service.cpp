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
#include <cstring>
#include <mutex>
#include <vector>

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

// The events sent at or after position `from`, as "code level".
QStringList eventsSince(std::size_t from)
{
    QStringList seen;
    const std::vector<AirStandin::StatusEvent> events = AirStandin::events();
    for (std::size_t i = from; i < events.size(); ++i)
        seen << QString::fromStdString(events[i].code + " " + events[i].level);
    return seen;
}

// While it exists, the first wait of the next keypad close queues an input
// report for the keypad and waits until the handler has taken it in.
class CloseWaitInput
{
public:
    CloseWaitInput(const uint8_t* report, uint32_t length)
    {
        std::lock_guard<std::mutex> guard(lock());
        state() = State{std::vector<uint8_t>(report, report + length), false};
        XKeysDeviceWin::setCloseWaitFunction(&duringWait);
    }
    ~CloseWaitInput()
    {
        XKeysDeviceWin::setCloseWaitFunction(nullptr);
        std::lock_guard<std::mutex> guard(lock());
        state() = State{};
    }
    bool wasQueued() const
    {
        std::lock_guard<std::mutex> guard(lock());
        return state().queued;
    }

private:
    struct State
    {
        std::vector<uint8_t> report;
        bool queued = false;
    };
    static std::mutex& lock()
    {
        static std::mutex m;
        return m;
    }
    static State& state()
    {
        static State s;
        return s;
    }
    static void duringWait(int)
    {
        std::vector<uint8_t> report;
        {
            std::lock_guard<std::mutex> guard(lock());
            if (state().queued || state().report.empty())
                return;
            state().queued = true;
            report = state().report;
        }
        vpieQueueReport(Mv80Handle, report.data(), uint32_t(report.size()));
        vpieWaitIdle(5000);
    }
};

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
    void signalsQueuedBeforeStop();
    void inputDuringCloseWait_data();
    void inputDuringCloseWait();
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

// A key press and an unplugging that the handler queued before the stop: the
// key still reaches the application, after the stop; the status of a handler
// the service has stopped does not.
void KeypadServiceTest::signalsQueuedBeforeStop()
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

    QCOMPARE(eventsSince(from), QStringList{"KeyDownEvent KeyIndex=3"});
    QVERIFY(!service.isKeypadConnected());
    const int stopped = LogCapture::indexOf(Info, "Stopping and deleting keypad service ");
    QVERIFY(stopped >= 0);
    QVERIFY(LogCapture::indexOf(QsLogging::Trace,
                                "Dispatching Event to AIR application \"KeyDownEvent\" "
                                "\"KeyIndex=3\" ",
                                stopped) > stopped);
    // The handler did send the unplugging too.
    QCOMPARE(vpieReleaseCount(Mv80Handle), 1u);
}

// What the keypad reports while a stop or a restart waits to close it (the
// keypad is still open then) reaches the application, before anything from
// the next handler: a key held across the stop is released.
void KeypadServiceTest::inputDuringCloseWait_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("product");
    QTest::addColumn<QStringList>("expected");

    const QString keyUp = QStringLiteral("KeyUpEvent KeyIndex=5");
    const QString joystick = QStringLiteral("JoystickEvent X=5&Y=-3&Z=0");
    QTest::newRow("stop, key released")
        << QByteArray("stopService") << int(VPIE_PRODUCT_MV80) << QStringList{keyUp};
    QTest::newRow("restart, key released")
        << QByteArray("startService") << int(VPIE_PRODUCT_MV80)
        << QStringList{keyUp, "StatusEvent Status=XK_CONNECTED_80"};
    QTest::newRow("stop, joystick moved")
        << QByteArray("stopService") << int(VPIE_PRODUCT_MV12) << QStringList{joystick};
    QTest::newRow("restart, joystick moved")
        << QByteArray("startService") << int(VPIE_PRODUCT_MV12)
        << QStringList{joystick, "StatusEvent Status=XK_CONNECTED_12JOY"};
}

void KeypadServiceTest::inputDuringCloseWait()
{
    QFETCH(QByteArray, request);
    QFETCH(int, product);
    QFETCH(QStringList, expected);
    const bool mv80 = product == VPIE_PRODUCT_MV80;
    KeypadServiceFixture service;
    // Either model under the one handle the close wait's input goes to.
    QCOMPARE(vpieAttach(uint32_t(product), VPIE_SELECTOR_KEYPAD, Mv80Handle), 0);
    QVERIFY(service.startAndWaitFor(mv80 ? "XK_CONNECTED_80" : "XK_CONNECTED_12JOY"));
    if (mv80) {
        QVERIFY(pressMv80Key(5));
        QVERIFY(AirStandin::waitForEvent("KeyDownEvent", "KeyIndex=5", 3000) >= 0);
    }
    service.settle();

    uint8_t report[VPIE_INPUT_REPORT_LENGTH];
    const uint32_t length =
        mv80 ? vpieBuildKeyReport(VPIE_PRODUCT_MV80, nullptr, 0, report, sizeof report)
             : vpieBuildJoystickReport(nullptr, 0, 5, uint8_t(-3), 0, 1000, 0, report,
                                       sizeof report);
    QVERIFY(length > 0);
    CloseWaitInput input(report, length);

    const std::size_t from = AirStandin::eventCount();
    QVERIFY(service.invoke(request.constData()));
    if (expected.size() > 1)
        QVERIFY(service.waitForStatus(expected.last().mid(int(strlen("StatusEvent Status="))), 3000,
                                      from) >= 0);
    service.settle();

    QVERIFY(input.wasQueued());
    QCOMPARE(eventsSince(from), expected);
}

// The closing at the end of the worker thread: the keypad is closed, and
// nothing else happens: no light reset, no status, the handler stays. Keys
// reported before still go out, statuses no longer count.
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

    // What the handler still had on its way: its key goes out, its status
    // is no longer the service's to act on.
    service.runOnWorker([&] {
        XKeysDeviceWin* handler = service.manager()->findChild<XKeysDeviceWin*>();
        emit handler->keyReleased(4);
        emit handler->connectStatus(XK_DISCONNECTED, QStringLiteral("Mervak device unplugged"));
    });
    service.settle();
    QCOMPARE(eventsSince(from), QStringList{"KeyUpEvent KeyIndex=4"});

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
