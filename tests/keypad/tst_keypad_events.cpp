// What the device handler reports becomes status events of the AIR runtime:
// the texts of every event, the status table, the road from a real key press,
// and what happens when an event cannot be sent.
#include "KeypadServiceFixture.h"
#include "LogCapture.h"
#include "keypad/KeypadManager.h"
#include "standins/piehid/VirtualPieHid.h"

#include <QFile>
#include <QTimer>
#include <QtTest>

#include <atomic>

using QsLogging::Error;
using QsLogging::Trace;

namespace {

// One line of the status event table that the ActionScript library's tests
// read too: a slot of the manager with its arguments, and the event it sends.
struct StatusEventRow
{
    QString name;
    QByteArray slot;
    QVector<int> args;
    QString code;
    QString level;
    QString model;
};

QVector<StatusEventRow> statusEventTable()
{
    QFile file(QStringLiteral(MERVAK_STATUS_EVENT_TABLE));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        qFatal("cannot read %s", MERVAK_STATUS_EVENT_TABLE);
    QVector<StatusEventRow> rows;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QStringList fields = line.split('\t');
        if (fields.size() != 5 || !fields[0].startsWith("on"))
            qFatal("malformed line in %s: %s", MERVAK_STATUS_EVENT_TABLE, qPrintable(line));
        StatusEventRow row;
        row.slot = fields[0].toLatin1();
        for (const QString& arg : fields[1].split(',')) {
            bool ok = false;
            row.args << arg.toInt(&ok);
            if (!ok)
                qFatal("not an integer in %s: %s", MERVAK_STATUS_EVENT_TABLE, qPrintable(line));
        }
        row.code = fields[2];
        row.level = fields[3];
        row.model = fields[4];
        row.name = fields[0].mid(2) + " " + fields[1];
        rows << row;
    }
    return rows;
}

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

    for (const StatusEventRow& row : statusEventTable()) {
        if (row.slot != "onKeyPadConnectStatus")
            QTest::newRow(qPrintable(row.name)) << row.slot << row.args << row.code << row.level;
    }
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
    QTest::addColumn<int>("attempts"); // connection attempts that follow

    // XK_ERROR and XK_DISCONNECTED each call for a new attempt.
    for (const StatusEventRow& row : statusEventTable()) {
        if (row.slot != "onKeyPadConnectStatus")
            continue;
        const int state = row.args.value(0);
        const int attempts = state == XK_ERROR || state == XK_DISCONNECTED ? 1 : 0;
        QTest::newRow(qPrintable(row.name))
            << state << row.level.mid(7) << (row.model != "none") << attempts;
    }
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
    KeypadManager::setConnectionDelays(60000, 60000); // the attempt is made here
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
