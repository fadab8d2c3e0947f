// What the device handler reports becomes status events of the AIR runtime:
// the texts of every event, the status table, the road from a real key press,
// and what happens when an event cannot be sent.
#include "KeypadServiceFixture.h"
#include "LogCapture.h"
#include "keypad/KeypadManager.h"
#include "standins/piehid/VirtualPieHid.h"

#include <QTimer>
#include <QtTest>

#include <atomic>
#include <climits>

using QsLogging::Error;
using QsLogging::Trace;

namespace {

QString dispatchTrace(const QString& code, const QString& level)
{
    return QStringLiteral("Dispatching Event to AIR application \"%1\" \"%2\" ").arg(code, level);
}

} // namespace

class KeypadEventsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void deviceSignalsBecomeEvents_data();
    void deviceSignalsBecomeEvents();
    void connectionStatusEvents_data();
    void connectionStatusEvents();
    void keypadInputReachesApplication();
    void handlerSignalsAreQueuedOnWorkerThreadToo();
    void eventWithoutContextIsLoggedNotSent();
    void refusedEventIsLoggedAndDropped();
};

// The status slot is invoked by name below, before any service start has
// registered the type.
void KeypadEventsTest::initTestCase()
{
    qRegisterMetaType<KEYPAD_STATUS>("KEYPAD_STATUS");
}

void KeypadEventsTest::deviceSignalsBecomeEvents_data()
{
    QTest::addColumn<QByteArray>("slot");
    QTest::addColumn<QVector<int>>("args");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("level");

    QTest::newRow("press 0") << QByteArray("onKeyPressed") << QVector<int>{0}
                             << "KeyDownEvent" << "KeyIndex=0";
    QTest::newRow("press 79") << QByteArray("onKeyPressed") << QVector<int>{79}
                              << "KeyDownEvent" << "KeyIndex=79";
    QTest::newRow("press -1") << QByteArray("onKeyPressed") << QVector<int>{-1}
                              << "KeyDownEvent" << "KeyIndex=-1";
    QTest::newRow("release 1000") << QByteArray("onKeyReleased") << QVector<int>{1000}
                                  << "KeyUpEvent" << "KeyIndex=1000";
    QTest::newRow("release min") << QByteArray("onKeyReleased") << QVector<int>{INT_MIN}
                                 << "KeyUpEvent" << "KeyIndex=-2147483648";
    QTest::newRow("joystick 5 -3 0") << QByteArray("onJoystickEvent") << QVector<int>{5, -3, 0}
                                     << "JoystickEvent" << "X=5&Y=-3&Z=0";
    QTest::newRow("joystick twist") << QByteArray("onJoystickEvent") << QVector<int>{0, 0, -1}
                                    << "JoystickEvent" << "X=0&Y=0&Z=-1";
    QTest::newRow("joystick extremes")
        << QByteArray("onJoystickEvent") << QVector<int>{-128, 128, INT_MAX} << "JoystickEvent"
        << "X=-128&Y=128&Z=2147483647";
}

// Key and joystick events go out whether or not a keypad is connected.
void KeypadEventsTest::deviceSignalsBecomeEvents()
{
    QFETCH(QByteArray, slot);
    QFETCH(QVector<int>, args);
    QFETCH(QString, code);
    QFETCH(QString, level);

    KeypadServiceFixture service;
    // The trace line is written before the event goes out.
    std::atomic<bool> tracedFirst{false};
    const QString trace = dispatchTrace(code, level);
    AirStandin::setEventListener([&](const AirStandin::StatusEvent&) {
        tracedFirst = LogCapture::indexOf(Trace, trace) >= 0;
    });
    QVERIFY(service.invokeWithInts(slot.constData(), args));
    service.settle();
    AirStandin::setEventListener(nullptr);

    const std::vector<AirStandin::StatusEvent> events = AirStandin::events();
    QCOMPARE(events.size(), std::size_t(1));
    QVERIFY(tracedFirst);
    QCOMPARE(events[0].context, KeypadServiceFixture::testContext());
    QCOMPARE(QString::fromStdString(events[0].code), code);
    QCOMPARE(QString::fromStdString(events[0].level), level);
    QVERIFY(LogCapture::indexOf(Trace, dispatchTrace(code, level)) >= 0);
}

void KeypadEventsTest::connectionStatusEvents_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<int>("attempts");   // connection attempts that follow

    QTest::newRow("0") << 0 << "XK_INIT" << false << 0;
    QTest::newRow("1") << 1 << "XK_CONNECTED_24" << true << 0;
    QTest::newRow("2") << 2 << "XK_CONNECTED_80" << true << 0;
    QTest::newRow("3") << 3 << "XK_CONNECTED_12JOY" << true << 0;
    QTest::newRow("4") << 4 << "XK_ERROR" << false << 1;
    QTest::newRow("5") << 5 << "XK_DISCONNECTED" << false << 1;
    QTest::newRow("9") << 9 << "XK_UNDEFINED" << false << 0;
}

// With a keypad connected (and so no attempt pending), each status is
// announced, decides whether the manager counts a keypad as connected, and
// schedules one attempt or none. The keypad is no longer found, so an attempt
// shows as one XK_ERROR; the service stops one and a half retry delays after
// the status, before the retry of a retry could come. A connected status is
// followed by XK_INIT, so that an attempt it scheduled would find no keypad
// reported connected and show.
void KeypadEventsTest::connectionStatusEvents()
{
    QFETCH(int, state);
    QFETCH(QString, text);
    QFETCH(bool, connected);
    QFETCH(int, attempts);

    constexpr int RetryMs = 200;
    KeypadServiceFixture service;
    KeypadManager::setConnectionDelays(50, RetryMs);
    QCOMPARE(vpieAttach(VPIE_PRODUCT_MV80, VPIE_SELECTOR_KEYPAD, 80), 0);
    QVERIFY(service.startAndWaitFor("XK_CONNECTED_80"));
    service.settle();
    vpieFindNone(1);

    const std::size_t from = AirStandin::eventCount();
    bool connectedAfter = !connected;
    QSemaphore stopped;
    service.runOnWorker([&] {
        KeypadManager* manager = service.manager();
        QMetaObject::invokeMethod(manager, "onKeyPadConnectStatus", Qt::DirectConnection,
                                  Q_ARG(KEYPAD_STATUS, static_cast<KEYPAD_STATUS>(state)),
                                  Q_ARG(QString, QStringLiteral("Not forwarded")));
        connectedAfter = manager->isKeypadConnected();
        if (connectedAfter)
            QMetaObject::invokeMethod(manager, "onKeyPadConnectStatus", Qt::DirectConnection,
                                      Q_ARG(KEYPAD_STATUS, XK_INIT), Q_ARG(QString, QString()));
        QTimer::singleShot(RetryMs * 3 / 2, Qt::PreciseTimer, manager, [manager, &stopped] {
            manager->stopService();
            stopped.release();
        });
    });
    QVERIFY(stopped.tryAcquire(1, 10000));
    service.settle();
    KeypadManager::resetConnectionDelays();

    QCOMPARE(connectedAfter, connected);
    QStringList seen;
    const std::vector<AirStandin::StatusEvent> events = AirStandin::events();
    for (std::size_t i = from; i < events.size(); ++i)
        seen << QString::fromStdString(events[i].code + " " + events[i].level);
    QStringList expected{"StatusEvent Status=" + text};
    if (connected)
        expected << "StatusEvent Status=XK_INIT";
    for (int i = 0; i < attempts; ++i)
        expected << "StatusEvent Status=XK_ERROR";
    QCOMPARE(seen, expected);
}

// The handler's queued signals, from the HID library's thread, arrive in the
// order the keypad produced them.
void KeypadEventsTest::keypadInputReachesApplication()
{
    KeypadServiceFixture service;
    QCOMPARE(vpieAttach(VPIE_PRODUCT_MV12, VPIE_SELECTOR_KEYPAD, 12), 0);
    QVERIFY(service.startAndWaitFor("XK_CONNECTED_12JOY"));
    const std::size_t from = AirStandin::eventCount();

    uint8_t report[VPIE_INPUT_REPORT_LENGTH];
    const int pressed[] = {0, 2};
    uint32_t length =
        vpieBuildJoystickReport(pressed, 2, 255, 128, 0, 1000, 0, report, sizeof report);
    QCOMPARE(vpieQueueReport(12, report, length), 0);
    length = vpieBuildJoystickReport(nullptr, 0, 255, 128, 0, 1010, 0, report, sizeof report);
    QCOMPARE(vpieQueueReport(12, report, length), 0);
    service.settle();

    const std::vector<AirStandin::StatusEvent> events = AirStandin::events();
    QStringList seen;
    for (std::size_t i = from; i < events.size(); ++i)
        seen << QString::fromStdString(events[i].code + " " + events[i].level);
    QCOMPARE(seen, QStringList({"KeyDownEvent KeyIndex=0", "KeyDownEvent KeyIndex=2",
                                "JoystickEvent X=-1&Y=128&Z=0", "KeyUpEvent KeyIndex=0",
                                "KeyUpEvent KeyIndex=2"}));
}

// Input that came in while the handler connected is decoded on the worker's
// own thread, at the end of the attempt: its signals, like the status, still
// reach the manager through its queue, after the attempt, status first.
void KeypadEventsTest::handlerSignalsAreQueuedOnWorkerThreadToo()
{
    KeypadServiceFixture service;
    KeypadManager::setConnectionDelays(60000, 60000);   // the attempt is made here
    QCOMPARE(vpieAttach(VPIE_PRODUCT_MV12, VPIE_SELECTOR_KEYPAD, 12), 0);
    uint8_t report[VPIE_INPUT_REPORT_LENGTH];
    const int pressed[] = {1};
    uint32_t length = vpieBuildJoystickReport(pressed, 1, 5, 0, 0, 1000, 0, report, sizeof report);
    QCOMPARE(vpieQueueReport(12, report, length), 0);
    length = vpieBuildJoystickReport(nullptr, 0, 5, 0, 0, 1010, 0, report, sizeof report);
    QCOMPARE(vpieQueueReport(12, report, length), 0);
    vpieDeliverDuringRegistration(1);

    std::size_t sentDuringAttempt = 1;
    service.runOnWorker([&] {
        KeypadManager* manager = service.manager();
        manager->startService();
        QMetaObject::invokeMethod(manager, "keypadConnectionAttempt", Qt::DirectConnection);
        sentDuringAttempt = AirStandin::eventCount();
    });
    service.settle();
    KeypadManager::resetConnectionDelays();

    QCOMPARE(sentDuringAttempt, std::size_t(0));
    QStringList seen;
    for (const AirStandin::StatusEvent& e : AirStandin::events())
        seen << QString::fromStdString(e.code + " " + e.level);
    QCOMPARE(seen, QStringList({"StatusEvent Status=XK_CONNECTED_12JOY", "KeyDownEvent KeyIndex=1",
                                "JoystickEvent X=5&Y=0&Z=0", "KeyUpEvent KeyIndex=1"}));
}

void KeypadEventsTest::eventWithoutContextIsLoggedNotSent()
{
    KeypadServiceFixture service(nullptr);
    QVERIFY(service.invokeWithInts("onKeyPressed", {4}));
    QVERIFY(service.invokeStatus(XK_ERROR));
    service.settle();

    QCOMPARE(AirStandin::eventCount(), std::size_t(0));
    QCOMPARE(AirStandin::refusedDispatchCount(), std::size_t(0));
    const QString error = "Error calling FREDispatchStatusEventAsync: Invalid FREContext ";
    const int first = LogCapture::indexOf(Error, error);
    QVERIFY(first >= 0);
    QVERIFY(LogCapture::indexOf(Error, error, first + 1) > first);
    QCOMPARE(LogCapture::linesStartingWith("Dispatching Event").size(), 0);
}

// A refused event is logged with the runtime's result and not sent again.
void KeypadEventsTest::refusedEventIsLoggedAndDropped()
{
    KeypadServiceFixture service;
    AirStandin::failDispatch(FRE_WRONG_THREAD);
    QVERIFY(service.invokeWithInts("onKeyReleased", {7}));
    service.settle();

    QCOMPARE(AirStandin::eventCount(), std::size_t(0));
    QCOMPARE(AirStandin::refusedDispatchCount(), std::size_t(1));
    QVERIFY(LogCapture::indexOf(Error, "Error calling FREDispatchStatusEventAsync: 4 ") >= 0);

    AirStandin::failDispatch(FRE_OK);
    QVERIFY(service.invokeWithInts("onKeyPressed", {8}));
    service.settle();
    const std::vector<AirStandin::StatusEvent> events = AirStandin::events();
    QCOMPARE(events.size(), std::size_t(1));
    QCOMPARE(events[0].code, std::string("KeyDownEvent"));
    QCOMPARE(events[0].level, std::string("KeyIndex=8"));
}

QTEST_GUILESS_MAIN(KeypadEventsTest)
#include "tst_keypad_events.moc"
