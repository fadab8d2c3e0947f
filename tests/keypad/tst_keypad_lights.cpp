// Light commands posted by name, as the native functions post them: carried out
// only while a keypad is reported connected, with their arguments folded onto
// what the keypad understands.
#include "KeypadServiceFixture.h"
#include "LogCapture.h"
#include "SentReports.h"
#include "keypad/KeypadManager.h"
#include "standins/piehid/VirtualPieHid.h"

#include <QtTest>

using QsLogging::Trace;

namespace {

// Checks which output reports reach a virtual MV-80 when light commands are posted to the keypad
// service. Every test attaches the virtual keypad under one handle, starts the service through the
// fixture, posts a command, lets the worker settle, and then compares the recorded reports and log
// lines. The order matters: connecting sends reports and logs lines of its own, so both records
// are cleared before a command whose exact output is compared.
constexpr uint32_t Mv80Handle = 80;

} // namespace

class KeypadLightsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void commandsNeedConnectedStatus();
    void argumentsAreNormalised_data();
    void argumentsAreNormalised();
    void quietLogStillReachesKeypad();

private:
    // A connected MV-80 with nothing sent since its connection.
    bool connectMv80();

    KeypadServiceFixture* service = nullptr;
};

// QtTest calls this before each test function and each data row, so no row inherits a connection
// from the one before.
void KeypadLightsTest::init()
{
    service = new KeypadServiceFixture;
}

// Runs after a failed check too, so the fixture is deleted on that path as well.
void KeypadLightsTest::cleanup()
{
    delete service;
    service = nullptr;
}

// Returns a bool because a failing QVERIFY in here would leave only this helper; the caller's
// QVERIFY ends the test.
bool KeypadLightsTest::connectMv80()
{
    if (vpieAttach(VPIE_PRODUCT_MV80, VPIE_SELECTOR_KEYPAD, Mv80Handle) != 0)
        return false;
    if (!service->startAndWaitFor("XK_CONNECTED_80"))
        return false;
    vpieClearSent(Mv80Handle);
    LogCapture::clear();
    return true;
}

// A command that runs before the connected status is dropped for good; after a
// status other than a connected one commands are dropped again, although the
// keypad is still open.
void KeypadLightsTest::commandsNeedConnectedStatus()
{
    QCOMPARE(vpieAttach(VPIE_PRODUCT_MV80, VPIE_SELECTOR_KEYPAD, Mv80Handle), 0);
    const QVector<quint32> ledOn = {1, 1};
    const QByteArray ledOnReport = SentReports::head(179, 7, 1);

    // Both queued before the worker gets to them, so the command runs before
    // the first attempt however slowly this thread posts.
    service->holdWorker();
    QVERIFY(service->invoke("startService"));
    QVERIFY(service->invoke("setLEDState", ledOn));
    service->releaseWorker();
    QVERIFY(service->waitForStatus("XK_CONNECTED_80", 3000) >= 0);
    service->settle();
    // The connection sends light reports of its own, so this looks for the one report instead of
    // expecting an empty list.
    QVERIFY(!SentReports::heads(Mv80Handle).contains(ledOnReport));
    QCOMPARE(LogCapture::linesStartingWith("setLEDState").size(), 0);

    vpieClearSent(Mv80Handle);
    QVERIFY(service->invoke("setLEDState", ledOn));
    service->settle();
    QCOMPARE(SentReports::heads(Mv80Handle), QList<QByteArray>{ledOnReport});

    // The statuses are posted by hand and the keypad stays open, so only the reported status can
    // be what stops the commands.
    for (int lost : {int(XK_ERROR), int(XK_DISCONNECTED)}) {
        vpieClearSent(Mv80Handle);
        QVERIFY(service->invokeStatus(lost));
        QVERIFY(service->invoke("setLEDState", ledOn));
        QVERIFY(service->invoke("setBacklightIntensity", {10, 20}));
        service->settle();
        QVERIFY(vpieIsOpen(Mv80Handle));
        QCOMPARE(SentReports::heads(Mv80Handle), QList<QByteArray>());

        QVERIFY(service->invokeStatus(XK_CONNECTED_80));
        QVERIFY(service->invoke("setLEDState", ledOn));
        service->settle();
        // Exactly one report also shows that the commands dropped above are not replayed on
        // reconnection.
        QCOMPARE(SentReports::heads(Mv80Handle), QList<QByteArray>{ledOnReport});
    }
}

void KeypadLightsTest::argumentsAreNormalised_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QVector<quint32>>("args");
    QTest::addColumn<QList<QByteArray>>("reports");
    QTest::addColumn<QString>("trace");

    using Args = QVector<quint32>;
    using Reports = QList<QByteArray>;
    // A bare literal streamed into a row is stored as a QString, so the method names are
    // QByteArray objects to match their column.
    const QByteArray led("setLEDState");
    const QByteArray key("setKeyLEDState");
    const QByteArray all("setAllKeyLEDState");
    const QByteArray intensity("setBacklightIntensity");
    const QByteArray rows("turnOffRowsOfBacklights");

    QTest::newRow("led 1 on") << led << Args{1, 1} << Reports{SentReports::head(179, 7, 1)}
                              << "setLEDState 1 1 ";
    QTest::newRow("led 0 blink") << led << Args{0, 2} << Reports{SentReports::head(179, 6, 2)}
                                 << "setLEDState 0 2 ";
    // A type other than 1 falls back to LED 0, whose second byte is 6; the trace shows the folded
    // value.
    QTest::newRow("led type 2 is led 0")
        << led << Args{2, 1} << Reports{SentReports::head(179, 6, 1)} << "setLEDState 0 1 ";
    QTest::newRow("led status 3 is off")
        << led << Args{1, 3} << Reports{SentReports::head(179, 7, 0)} << "setLEDState 1 0 ";
    // Only the low byte of the key is sent, 300 - 256 = 44, while the trace keeps 300.
    QTest::newRow("key 300 is 44")
        << key << Args{1, 0, 300, 1} << Reports{SentReports::head(181, 44, 1)}
        << "setKeyLEDState 1 0 300 1 ";
    // Any nonzero bank flag selects its bank, and bank 2 starts 80 keys up: 5 + 80 = 85.
    QTest::newRow("key both banks, bank 2")
        << key << Args{2, 7, 5, 2}
        << Reports{SentReports::head(181, 5, 2), SentReports::head(181, 85, 2)}
        << "setKeyLEDState 2 7 5 2 ";
    // The low byte 255 plus 80 is 335, which wraps to 79; the out-of-range status becomes 0.
    QTest::newRow("key largest values") << key << Args{0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}
                                        << Reports{SentReports::head(181, (255 + 80) % 256, 0)}
                                        << "setKeyLEDState 0 4294967295 4294967295 0 ";
    // With neither bank selected the command still runs and is traced, but sends nothing.
    QTest::newRow("key no bank") << key << Args{0, 0, 5, 1} << Reports{}
                                 << "setKeyLEDState 0 0 5 1 ";
    // Status 0 takes one report per bank, and both banks are sent although only the second flag is
    // set.
    QTest::newRow("all off") << all << Args{0, 1, 0}
                             << Reports{SentReports::head(182, 0), SentReports::head(182, 1)}
                             << "setAllKeyLEDState 0 1 0 ";
    QTest::newRow("all status 7 is off")
        << all << Args{1, 0, 7} << Reports{SentReports::head(182, 0), SentReports::head(182, 1)}
        << "setAllKeyLEDState 1 0 0 ";
    // 256 has a low byte of 0, so the first level goes out as 0 and 255 is unchanged.
    QTest::newRow("intensity 256 255")
        << intensity << Args{256, 255} << Reports{SentReports::head(187, 0, 255)}
        << "setBacklightIntensity 256 255 ";
    QTest::newRow("rows bank 1 of 2") << rows << Args{2, 0} << Reports{SentReports::head(182, 0)}
                                      << "turnOffRowsOfBacklights 2 0 ";
    QTest::newRow("rows bank 2") << rows << Args{0, 1} << Reports{SentReports::head(182, 1)}
                                 << "turnOffRowsOfBacklights 0 1 ";
}

void KeypadLightsTest::argumentsAreNormalised()
{
    QFETCH(QByteArray, method);
    QFETCH(QVector<quint32>, args);
    QFETCH(QList<QByteArray>, reports);
    QFETCH(QString, trace);

    QVERIFY(connectMv80());
    QVERIFY(service->invoke(method.constData(), args));
    service->settle();

    // Comparing whole lists also catches extra reports and a wrong order.
    QCOMPARE(SentReports::heads(Mv80Handle), reports);
    QVERIFY(LogCapture::indexOf(Trace, trace) >= 0);
}

// Every key of bank 1 on an MV-80, one report each; and without a Trace
// threshold nothing is logged.
void KeypadLightsTest::quietLogStillReachesKeypad()
{
    QVERIFY(connectMv80());
    QsLogging::Logger::singleton().setThreshold(QsLogging::Info);
    QVERIFY(service->invoke("setAllKeyLEDState", {1, 0, 1}));
    service->settle();
    // The logger is shared by the whole process, so the threshold is restored before the
    // comparisons, which return on failure; settling first keeps the command under the Info
    // threshold.
    QsLogging::Logger::singleton().setThreshold(QsLogging::Trace);

    const QList<QByteArray> sent = SentReports::heads(Mv80Handle);
    QCOMPARE(sent.size(), 80);
    QCOMPARE(sent.first(), SentReports::head(181, 0, 1));
    // Bank 1 covers keys 0 to 79; a last key of 80 or more would belong to bank 2.
    QCOMPARE(sent.last(), SentReports::head(181, 79, 1));
    QCOMPARE(LogCapture::lines().size(), 0);
}

QTEST_GUILESS_MAIN(KeypadLightsTest)
#include "tst_keypad_lights.moc"
