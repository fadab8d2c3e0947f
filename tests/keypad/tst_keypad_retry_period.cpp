// One connection attempt every 5 s while no keypad is there, however often the
// service was started. With no keypad attached every attempt announces
// XK_ERROR, so the statuses count the attempts. The test waits two real retry
// periods.
#include "KeypadServiceFixture.h"
#include "keypad/KeypadManager.h"

#include <QTimer>
#include <QtTest>

namespace {

// The retry is a precise timer: it never fires early, and on a loaded machine
// not much late.
constexpr double ShortestRetryMs = 4990;
constexpr double LongestRetryMs = 6500;
// The restart comes well inside the first retry period, so that a retry left
// over from before it would fall inside the new service's first period.
constexpr int RestartAfterMs = 1000;

} // namespace

class KeypadRetryPeriodTest : public QObject
{
    Q_OBJECT

private slots:
    void oneAttemptPerPeriodAfterRestart();
};

// No keypad: start, the first XK_ERROR, a stop and a start while the retry is
// pending, then the attempts of the new service over two whole periods: the
// first 50 ms after the restart, then exactly one per period. A retry of the
// old service that still ran, or a second retry scheduled beside the first,
// shows as an attempt less than a period after the one before it.
void KeypadRetryPeriodTest::oneAttemptPerPeriodAfterRestart()
{
    KeypadServiceFixture service;
    AirStandin::StatusEvent first;
    QVERIFY(service.invoke("startService"));
    QVERIFY(service.waitForStatus("XK_ERROR", 3000, 0, &first) >= 0);

    QSemaphore restarted;
    service.runOnWorker([&] {
        QTimer::singleShot(RestartAfterMs, Qt::PreciseTimer, service.manager(), [&] {
            service.manager()->stopService();
            service.manager()->startService();
            restarted.release();
        });
    });
    QVERIFY(restarted.tryAcquire(1, 5000));
    const std::size_t from = AirStandin::eventCount();

    // The attempt 50 ms after the restart and those of the next two periods.
    QVector<double> attempts;
    std::size_t next = from;
    while (attempts.size() < 3) {
        AirStandin::StatusEvent failed;
        const long at = service.waitForStatus("XK_ERROR", 8000, next, &failed);
        QVERIFY2(at >= 0, qPrintable(QStringLiteral("attempt %1 never came").arg(attempts.size())));
        attempts << failed.millisecondsSinceReset;
        next = std::size_t(at) + 1;
    }

    const double firstAfterRestart = attempts[0] - first.millisecondsSinceReset;
    QVERIFY2(firstAfterRestart < RestartAfterMs + 1000,
             qPrintable(QString::number(firstAfterRestart)));
    for (int i = 1; i < attempts.size(); ++i) {
        const double period = attempts[i] - attempts[i - 1];
        QVERIFY2(
            period >= ShortestRetryMs && period < LongestRetryMs,
            qPrintable(
                QStringLiteral("attempt %1 came %2 ms after the one before").arg(i).arg(period)));
    }
    // Nothing but these attempts' statuses since the restart.
    QCOMPARE(AirStandin::eventCount(), next);
}

QTEST_GUILESS_MAIN(KeypadRetryPeriodTest)
#include "tst_keypad_retry_period.moc"
