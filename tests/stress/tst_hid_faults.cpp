// The HID library failing at each point of a connection: the enumeration, the
// opening, the registration of the data callback, every output report, the
// keypad unplugged while connected. Each case gives the status events and log
// lines the application is promised, and leaves no handle open once the
// service has stopped.
#include "KeypadServiceFixture.h"
#include "LogCapture.h"

#include "standins/air/AirStandin.h"
#include "standins/piehid/VirtualPieHid.h"

#include <QtTest>

namespace {

// One virtual keypad of a row, with the error codes its opening and its callback registration are
// to fail with; 0 lets that step succeed. The rows fill it by position, so the order of the fields
// matters: {VPIE_PRODUCT_MV80, 40, 0, 6} opens on handle 40 and then fails to register with 6.
struct Keypad
{
    uint32_t product;
    uint32_t handle;
    uint32_t openFault;
    uint32_t registerFault;
};

// What the test does between the first awaited status and the stop of the service.
enum class WhileConnected
{
    Nothing,
    LightCommand,
    Unplug
};

// The log is compared by equality, so these texts carry the level padded to five characters and
// the trailing space of each message.
const QString creating = QStringLiteral("INFO  Creating PI Engineering device handler ");
const QString enumerating = QStringLiteral("INFO  Enumerating PI Engineering devices... ");
const QString stopping = QStringLiteral("INFO  Stopping and deleting keypad service ");
const QString closing = QStringLiteral("INFO  Closing Mervak device... ");
const QString foundMv80 = QStringLiteral("INFO  Found Device: Mervak MV-80, PID=1089 (PID #1) ");
const QString noDevice = QStringLiteral("INFO  No Mervak device found ");
const QString openFailed = QStringLiteral("ERROR Error setting up Mervak device ");
const QString registerFailed =
    QStringLiteral("INFO  Error setting event callback for Mervak device ");
const QString writeFailed = QStringLiteral("ERROR Error writing data to Mervak device ");

// Keeps only the events with code "StatusEvent", in the order they were recorded, so a missing,
// repeated or misplaced status makes the comparison fail while other event codes do not disturb
// it.
QStringList statusLevels()
{
    QStringList levels;
    for (const AirStandin::StatusEvent& event : AirStandin::events())
        if (event.code == "StatusEvent")
            levels << QString::fromStdString(event.level);
    return levels;
}

} // namespace

// Test columns travel through QVariant, which needs these types declared as metatypes. The macro
// specialises a Qt template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(QVector<Keypad>)
Q_DECLARE_METATYPE(WhileConnected)

class HidFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { LogCapture::attach(); }

    void connectionFails_data()
    {
        // Each row streams its values in this column order, and Qt Test checks their types against
        // the columns: the faults are written 5u, not 5, because the columns are uint.
        QTest::addColumn<QVector<Keypad>>("keypads");
        QTest::addColumn<uint>("findFault");
        QTest::addColumn<bool>("findNothing");
        QTest::addColumn<uint>("sendFault");
        QTest::addColumn<uint>("outputLength");
        QTest::addColumn<WhileConnected>("whileConnected");
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<QStringList>("log");

        const QVector<Keypad> mv80{{VPIE_PRODUCT_MV80, 40, 0, 0}};
        QTest::newRow("enumeration fails")
            << mv80 << 5u << false << 0u << 0u << WhileConnected::Nothing
            << QStringList{"Status=XK_ERROR"}
            << QStringList{creating, enumerating, noDevice, stopping};
        QTest::newRow("enumeration finds nothing")
            << mv80 << 0u << true << 0u << 0u << WhileConnected::Nothing
            << QStringList{"Status=XK_ERROR"}
            << QStringList{creating, enumerating, noDevice, stopping};
        // No closing line is expected here, since the keypad never opened.
        QTest::newRow("open fails")
            << QVector<Keypad>{{VPIE_PRODUCT_MV80, 40, 5, 0}} << 0u << false << 0u << 0u
            << WhileConnected::Nothing << QStringList{"Status=XK_ERROR"}
            << QStringList{creating, enumerating, openFailed, stopping};
        // The failing MV-24 is attached first, and the expected log has its error before the MV-80
        // is found: one keypad that won't open must not end the search, nor add an XK_ERROR
        // status.
        QTest::newRow("open fails, the next keypad connects")
            << QVector<Keypad>{{VPIE_PRODUCT_MV24, 41, 5, 0}, {VPIE_PRODUCT_MV80, 40, 0, 0}} << 0u
            << false << 0u << 0u << WhileConnected::Nothing << QStringList{"Status=XK_CONNECTED_80"}
            << QStringList{creating, enumerating, openFailed, foundMv80, stopping, closing};
        // The keypad is already open and logged as found when registration fails. No closing line
        // is expected, yet the open handle count at the end of the test must still be zero.
        QTest::newRow("callback registration fails")
            << QVector<Keypad>{{VPIE_PRODUCT_MV80, 40, 0, 6}} << 0u << false << 0u << 0u
            << WhileConnected::Nothing << QStringList{"Status=XK_ERROR"}
            << QStringList{creating, enumerating, foundMv80, registerFailed, stopping};
        // A refused report is logged once per light command (the light reset
        // at connection, the command, the light reset at the stop).
        QTest::newRow("every output report refused")
            << mv80 << 0u << false << 5u << 0u << WhileConnected::LightCommand
            << QStringList{"Status=XK_CONNECTED_80"}
            << QStringList{creating,    enumerating, foundMv80,   writeFailed,
                           writeFailed, stopping,    writeFailed, closing};
        // The sends have no fault set here; the length of 2 alone must lead to the same statuses
        // and log as refused reports.
        QTest::newRow("output report length too short")
            << mv80 << 0u << false << 0u << 2u << WhileConnected::LightCommand
            << QStringList{"Status=XK_CONNECTED_80"}
            << QStringList{creating,    enumerating, foundMv80,   writeFailed,
                           writeFailed, stopping,    writeFailed, closing};
        // The single write failure comes after the stopping line: the light reset at the stop
        // meets a keypad that is gone, and the handle is closed all the same.
        QTest::newRow("unplugged while connected")
            << mv80 << 0u << false << 0u << 0u << WhileConnected::Unplug
            << QStringList{"Status=XK_CONNECTED_80", "Status=XK_DISCONNECTED"}
            << QStringList{creating, enumerating, foundMv80, stopping, writeFailed, closing};
    }

    void connectionFails()
    {
        QFETCH(QVector<Keypad>, keypads);
        QFETCH(uint, findFault);
        QFETCH(bool, findNothing);
        QFETCH(uint, sendFault);
        QFETCH(uint, outputLength);
        QFETCH(WhileConnected, whileConnected);
        QFETCH(QStringList, statuses);
        QFETCH(QStringList, log);

        // The virtual library and the recorded events outlive a row, so both are cleared before
        // this row's keypads and faults are set up. All of it must be in place before the service
        // starts, because the first connection attempt already meets the faults.
        vpieReset();
        AirStandin::reset();
        for (const Keypad& keypad : keypads) {
            QCOMPARE(vpieAttach(keypad.product, VPIE_SELECTOR_KEYPAD, keypad.handle), 0);
            vpieFailOpen(keypad.handle, keypad.openFault);
            vpieFailRegister(keypad.handle, keypad.registerFault);
            vpieFailSend(keypad.handle, sendFault);
            vpieSetOutputLength(keypad.handle, outputLength);
        }
        // These two act on the enumeration as a whole, so they take no handle and are set once,
        // outside the loop.
        vpieFailFind(findFault);
        vpieFindNone(findNothing);
        LogCapture::clear();

        KeypadServiceFixture service(KeypadServiceFixture::testContext(),
                                     KeypadServiceFixture::Start::AsPrepared);
        service.invoke("startService");
        // An unplug row lists two statuses, and the second can only come after the unplugging
        // below, so the wait is for the first, XK_CONNECTED_80. The other rows list one status,
        // which is both first and last.
        const std::string firstStatus = whileConnected == WhileConnected::Unplug
                                            ? statuses.first().toStdString()
                                            : statuses.last().toStdString();
        QVERIFY(AirStandin::waitForEvent("StatusEvent", firstStatus, 3000) >= 0);
        service.settle();

        if (whileConnected == WhileConnected::LightCommand) {
            service.invoke("setKeyLEDState", {1, 1, 5, 1}); // a report for each bank
        } else if (whileConnected == WhileConnected::Unplug) {
            QCOMPARE(vpieUnplug(keypads.first().handle), 0);
            QVERIFY(AirStandin::waitForEvent("StatusEvent", statuses.last().toStdString(), 3000) >=
                    0);
        }
        service.settle();
        service.invoke("stopService");
        service.settle();
        service.shutdown();

        // Compared only after the shutdown, so that the lines and statuses of the stop are
        // included and a late extra one would show up.
        QCOMPARE(statusLevels(), statuses);
        QCOMPARE(LogCapture::messages(), log);
        QCOMPARE(vpieOpenHandleCount(), 0u);
    }

    // Without a context the manager cannot send: it says so on every event.
    void noContext()
    {
        vpieReset();
        AirStandin::reset();
        LogCapture::clear();
        KeypadServiceFixture service(nullptr, KeypadServiceFixture::Start::AsPrepared);
        service.invoke("startService"); // no keypad: one XK_ERROR status
        // With no context there is no recorded event to wait for, so the log is polled until the
        // message has appeared once.
        QTRY_COMPARE_WITH_TIMEOUT(
            LogCapture::messages().count(
                "ERROR Error calling FREDispatchStatusEventAsync: Invalid FREContext "),
            1, 3000);
        service.shutdown();
        QCOMPARE(AirStandin::eventCount(), size_t(0));
    }
};

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(HidFaults)
#include "tst_hid_faults.moc"
