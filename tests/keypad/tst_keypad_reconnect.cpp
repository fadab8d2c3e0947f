// The keypad is looked for again 5 s after a failed or lost connection, and not
// later. These tests wait the real delay.
#include "KeypadServiceFixture.h"
#include "keypad/KeypadManager.h"
#include "standins/piehid/VirtualPieHid.h"

#include <QTimer>
#include <QtTest>

#include <atomic>

namespace {

constexpr uint32_t Mv24Handle = 24;
// The delay is a precise timer: it never fires early.
constexpr double ShortestRetryMs = 4990;

// Starts a timer of 5.5 s on the manager's thread, after the retry the last
// status scheduled, and returns whether the keypad had been opened again when
// it fired: timers fire in the order of their deadlines.
bool reopenedWithin5500ms(KeypadServiceFixture& service, uint32_t openedBefore)
{
    std::atomic<uint32_t> opened{0};
    QSemaphore fired;
    service.runOnWorker([&] {
        QTimer::singleShot(5500, Qt::PreciseTimer, service.manager(), [&] {
            opened = vpieOpenCount(Mv24Handle);
            fired.release();
        });
    });
    return fired.tryAcquire(1, 15000) && opened == openedBefore + 1;
}

} // namespace

class KeypadReconnectTest : public QObject
{
    Q_OBJECT

private slots:
    void absentKeypadIsFoundOnNextAttempt();
    void unpluggedKeypadIsFoundAgain();
};

void KeypadReconnectTest::absentKeypadIsFoundOnNextAttempt()
{
    KeypadServiceFixture service;
    AirStandin::StatusEvent failed;
    QVERIFY(service.invoke("startService"));
    QVERIFY(service.waitForStatus("XK_ERROR", 3000, 0, &failed) >= 0);

    QCOMPARE(vpieAttach(VPIE_PRODUCT_MV24, VPIE_SELECTOR_KEYPAD, Mv24Handle), 0);
    QVERIFY(reopenedWithin5500ms(service, 0));
    AirStandin::StatusEvent connected;
    const long at = service.waitForStatus("XK_CONNECTED_24", 8000, 0, &connected);
    QVERIFY(at >= 0);
    QCOMPARE(at, 1L); // no attempt in between
    QVERIFY(connected.millisecondsSinceReset - failed.millisecondsSinceReset >= ShortestRetryMs);
    QVERIFY(service.isKeypadConnected());
}

void KeypadReconnectTest::unpluggedKeypadIsFoundAgain()
{
    KeypadServiceFixture service;
    QCOMPARE(vpieAttach(VPIE_PRODUCT_MV24, VPIE_SELECTOR_KEYPAD, Mv24Handle), 0);
    QVERIFY(service.startAndWaitFor("XK_CONNECTED_24"));

    const std::size_t from = AirStandin::eventCount();
    QCOMPARE(vpieUnplug(Mv24Handle), 0);
    AirStandin::StatusEvent lost;
    QVERIFY(service.waitForStatus("XK_DISCONNECTED", 3000, from, &lost) >= 0);
    QVERIFY(!service.isKeypadConnected());

    QCOMPARE(vpieAttach(VPIE_PRODUCT_MV24, VPIE_SELECTOR_KEYPAD, Mv24Handle), 0);
    QVERIFY(reopenedWithin5500ms(service, 1));
    AirStandin::StatusEvent found;
    QVERIFY(service.waitForStatus("XK_CONNECTED_24", 8000, from, &found) >= 0);
    QVERIFY(found.millisecondsSinceReset - lost.millisecondsSinceReset >= ShortestRetryMs);
    QVERIFY(service.isKeypadConnected());
}

QTEST_GUILESS_MAIN(KeypadReconnectTest)
#include "tst_keypad_reconnect.moc"
