// A restart or a stop of the keypad service at a random moment around the
// first connection attempt, round after round: before it, while the handler
// connects a slow keypad (output reports of a few milliseconds, input waiting
// at the registration or not), or after the connection was announced. Whatever
// the moment, a restart ends with the keypad connected by the new handler, and
// after a stop the application hears no status; a key the old handler took in
// before the stop still reaches it, once.
//
// The seed of a failing round is printed; MERVAK_RACE_SEED=<seed> runs the
// same rounds again.
#include "KeypadServiceFixture.h"
#include "LogCapture.h"
#include "StressSize.h"
#include "standins/piehid/VirtualPieHid.h"

#include <QEventLoop>
#include <QRandomGenerator>
#include <QTimer>
#include <QtTest>

using QsLogging::Info;
using QsLogging::Trace;

namespace {

constexpr uint32_t Mv80Handle = 80;

const QString dispatchPrefix = QStringLiteral("Dispatching Event to AIR application ");

struct Round
{
    bool restart = false;
    int sendDelayMs = 0;
    bool inputAtRegistration = false;
    int requestAtMs = 0;

    QString describe(quint32 seed, int number) const
    {
        return QStringLiteral("seed %1 round %2: %3 at %4 ms, reports of %5 ms, input %6")
            .arg(seed)
            .arg(number)
            .arg(restart ? "restart" : "stop")
            .arg(requestAtMs)
            .arg(sendDelayMs)
            .arg(inputAtRegistration ? "waiting at the registration" : "none");
    }
};

Round drawRound(QRandomGenerator& random)
{
    Round round;
    round.restart = random.bounded(2) == 1;
    round.sendDelayMs = random.bounded(4);
    round.inputAtRegistration = random.bounded(2) == 1;
    // The first attempt comes 50 ms after the start and sends six reports:
    // the request lands shortly before it, inside it, or after it.
    round.requestAtMs = 40 + random.bounded(6 * round.sendDelayMs + 25);
    return round;
}

bool queueKeyPress(int key)
{
    uint8_t report[VPIE_INPUT_REPORT_LENGTH];
    const uint32_t length = vpieBuildKeyReport(VPIE_PRODUCT_MV80, &key, 1, report, sizeof report);
    return length > 0 && vpieQueueReport(Mv80Handle, report, length) == 0;
}

// The events the manager sent after the one stop of the round, as their trace
// lines name them.
QStringList dispatchedAfterStop()
{
    const int stopped = LogCapture::indexOf(Info, "Stopping and deleting keypad service ");
    QStringList sent;
    if (stopped < 0)
        return {QStringLiteral("(no stop was logged)")};
    const QVector<LogCapture::Line> lines = LogCapture::lines();
    for (int i = stopped + 1; i < lines.size(); ++i) {
        if (lines[i].level == Trace && lines[i].message.startsWith(dispatchPrefix))
            sent << lines[i].message.mid(dispatchPrefix.size());
    }
    return sent;
}

} // namespace

class ServiceRestartRace : public QObject
{
    Q_OBJECT

private slots:
    void requestAtRandomMoment();
};

void ServiceRestartRace::requestAtRandomMoment()
{
    bool seedGiven = false;
    const quint32 given = qEnvironmentVariable("MERVAK_RACE_SEED").toUInt(&seedGiven);
    const quint32 seed = seedGiven ? given : QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    const int rounds = stressSize(40, 400);

    for (int number = 0; number < rounds; ++number) {
        const Round round = drawRound(random);
        const QByteArray what = round.describe(seed, number).toUtf8();
        KeypadServiceFixture service;
        QVERIFY(vpieAttach(VPIE_PRODUCT_MV80, VPIE_SELECTOR_KEYPAD, Mv80Handle) == 0);
        vpieSetSendDelay(uint32_t(round.sendDelayMs));
        if (round.inputAtRegistration) {
            vpieDeliverDuringRegistration(1);
            QVERIFY(queueKeyPress(5));
        }

        QVERIFY(service.invoke("startService"));
        QEventLoop loop;
        QTimer::singleShot(round.requestAtMs, Qt::PreciseTimer, &loop, [&] {
            service.invoke(round.restart ? "startService" : "stopService");
            loop.quit();
        });
        loop.exec();

        if (round.restart) {
            QTRY_VERIFY2_WITH_TIMEOUT(vpieIsOpen(Mv80Handle) && service.isKeypadConnected(), what,
                                      3000);
        }
        service.settle();

        // The key, once: from the old handler when it took the report in
        // before the stop (it still reaches the application, before anything
        // of the new handler), else after a restart from the new handler,
        // after its connection. No status of the old handler.
        const QString connected = QStringLiteral("\"StatusEvent\" \"Status=XK_CONNECTED_80\" ");
        const QString key = QStringLiteral("\"KeyDownEvent\" \"KeyIndex=5\" ");
        const QStringList sent = dispatchedAfterStop();
        const bool expected = round.restart ? sent == QStringList{connected} ||
                                                  sent == QStringList({connected, key}) ||
                                                  sent == QStringList({key, connected})
                                            : sent.isEmpty() || sent == QStringList{key};
        QVERIFY2(expected, what + ": sent after the stop: " + sent.join(" | ").toUtf8());
        QVERIFY2(service.isKeypadConnected() == round.restart, what);
        QVERIFY2((vpieIsOpen(Mv80Handle) != 0) == round.restart, what);
        QVERIFY2(vpieOpenCount(Mv80Handle) - vpieCloseCount(Mv80Handle) == (round.restart ? 1 : 0),
                 what);
    }
}

QTEST_GUILESS_MAIN(ServiceRestartRace)
#include "tst_service_restart_race.moc"
