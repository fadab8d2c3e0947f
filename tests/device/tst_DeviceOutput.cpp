// Output reports: the light operations byte by byte, and writeData's limits.
#include "DeviceTestSupport.h"

#include <QtTest>

#include <functional>
#include <memory>

using namespace DeviceTest;

namespace {

// The number under which connectKeypad attaches the simulated keypad. The vpie calls that set a
// report length, make sends fail or read what was sent take the same number, so they all refer to
// that keypad.
constexpr uint32_t Keypad = 10;

// A std::function lets a row of the data table carry the call to be tested. Lambdas are wrapped in
// this type by hand because a table cell must have exactly the type its column was declared with.
typedef std::function<void(XKeysDeviceWin&)> LightOperation;

// "181/index/state" for each index, in the order given.
QStringList keyLeds(const QVector<int>& indices, int state)
{
    // The state is written as given, so callers pass the value expected in the report: keyLeds({5,
    // 85}, 1) gives "181/5/1" and "181/85/1".
    QStringList out;
    for (int index : indices)
        out << QStringLiteral("181/%1/%2").arg(index).arg(state);
    return out;
}

QStringList times(int count, const QString& line)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << line;
    return lines;
}

} // namespace

// Needed before the type can be used with addColumn and QFETCH, which store cells by their Qt
// metatype.
Q_DECLARE_METATYPE(LightOperation)

class DeviceOutputTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<XKeysDeviceWin> device;

    // Leaves the fixture with an open handler and empty records. A test that needs a special
    // report length sets it before calling this, so that it is in place when the handler connects.
    void connectKeypad(uint32_t productId)
    {
        QCOMPARE(vpieAttach(productId, 12, Keypad), 0);
        device = std::make_unique<XKeysDeviceWin>(nullptr);
        QVERIFY(device->connectDevice());
        // Drops whatever connecting sent or logged, so that the comparisons in the tests see
        // nothing but the operation under test.
        vpieClearSent(Keypad);
        LogCapture::clear();
    }

private slots:
    void initTestCase() { prepareDeviceTests(); }
    void init()
    {
        vpieReset();
        LogCapture::clear();
    }
    // Qt Test runs this after each row, also after a failed one, so the handler is gone before
    // init resets the simulated library for the next row.
    void cleanup() { device.reset(); }

    void reports_data()
    {
        QTest::addColumn<uint>("productId");
        QTest::addColumn<LightOperation>("operation");
        QTest::addColumn<QStringList>("sent");

        QTest::newRow("resetLights")
            << 1029u << LightOperation([](XKeysDeviceWin& d) { d.resetLights(0, 0); })
            << SentReports::texts(SentReports::lightsReset());
        // Different states show which argument goes where: the first one, 1, ends up in the report
        // for LED 6, and the second one, 2, in the report for LED 7, which is sent first.
        QTest::newRow("resetLights with LED states")
            << 1089u << LightOperation([](XKeysDeviceWin& d) { d.resetLights(1, 2); })
            << QStringList{"182/0/0", "182/1/0", "180/20/0", "179/7/2", "179/6/1", "187/150/150"};
        // Five different values, so that two swapped parameters would show.
        QTest::newRow("writeData")
            << 1089u << LightOperation([](XKeysDeviceWin& d) { d.writeData(1, 2, 3, 4, 5); })
            << QStringList{"1/2/3/4/5"};
        // The first argument picks the LED and the second is its state. Type 0 gives LED 6; 2 and
        // 0xFFFFFFFF both give LED 7, so the choice is a test for zero over the whole 32 bits.
        QTest::newRow("setLEDState: any type but 0 is LED 7")
            << 1089u << LightOperation([](XKeysDeviceWin& d) {
                   d.setLEDState(2, 1);
                   d.setLEDState(0, 2);
                   d.setLEDState(0xFFFFFFFFu, 0);
               })
            << QStringList{"179/7/1", "179/6/2", "179/7/0"};
        QTest::newRow("setBacklightIntensity")
            << 1089u << LightOperation([](XKeysDeviceWin& d) { d.setBacklightIntensity(10, 255); })
            << QStringList{"187/10/255"};
        // Each flag stands for one bank: the second alone gives "182/1/0", the first alone
        // "182/0/0". The middle call, with neither set, must add nothing, hence two reports from
        // three calls.
        QTest::newRow("turnOffRowsOfBacklights") << 1089u << LightOperation([](XKeysDeviceWin& d) {
            d.turnOffRowsOfBacklights(false, true);
            d.turnOffRowsOfBacklights(false, false);
            d.turnOffRowsOfBacklights(true, false);
        }) << QStringList{"182/1/0", "182/0/0"};

        // The bank 2 LED of a key lies a fixed distance above its bank 1 LED. On the MV-80 that
        // distance is 80, so key 5 gives 5 and 85.
        QTest::newRow("key LED, both banks, MV-80")
            << 1089u
            << LightOperation([](XKeysDeviceWin& d) { d.setKeyLEDState(true, true, 5, 1); })
            << keyLeds({5, 85}, 1);
        // Here the distance is 32 and not 80: key 5 gives 5 and 37.
        QTest::newRow("key LED, both banks, MV-24")
            << 1029u
            << LightOperation([](XKeysDeviceWin& d) { d.setKeyLEDState(true, true, 5, 1); })
            << keyLeds({5, 37}, 1);
        // The MV-12 shares the distance of 32, although it has fewer keys: 9 + 32 = 41.
        QTest::newRow("key LED, both banks, MV-12")
            << 1065u
            << LightOperation([](XKeysDeviceWin& d) { d.setKeyLEDState(true, true, 9, 2); })
            << keyLeds({9, 41}, 2);
        // The index in the report is one byte: 250 + 32 = 282, and 282 - 256 = 26. Bank 1 is not
        // selected, so 250 itself is not sent.
        QTest::newRow("key LED, bank 2 wraps, MV-24")
            << 1029u
            << LightOperation([](XKeysDeviceWin& d) { d.setKeyLEDState(false, true, 250, 2); })
            << keyLeds({26}, 2);
        // 200 + 80 = 280, which is cut to 24. The bank 1 index of 200 goes out unchanged though
        // the model has no such key: the index is not checked against the key grid.
        QTest::newRow("key LED, bank 2 wraps, MV-80")
            << 1089u
            << LightOperation([](XKeysDeviceWin& d) { d.setKeyLEDState(true, true, 200, 1); })
            << keyLeds({200, 24}, 1);
        QTest::newRow("key LED, no bank") << 1089u << LightOperation([](XKeysDeviceWin& d) {
            d.setKeyLEDState(false, false, 3, 1);
        }) << QStringList{};

        // Indices run in columns of eight, and this model uses the first six of each of its four
        // columns. Indices 6, 7, 14, 15 and so on have no key and must get no report.
        QTest::newRow("all keys of bank 1, MV-24")
            << 1029u
            << LightOperation([](XKeysDeviceWin& d) { d.setAllKeyLEDState(true, false, 1); })
            << keyLeds({0,  1,  2,  3,  4,  5,  8,  9,  10, 11, 12, 13,
                        16, 17, 18, 19, 20, 21, 24, 25, 26, 27, 28, 29},
                       1);
        // Four columns with three keys each. The two banks alternate key by key, 0 then 32, 1 then
        // 33, instead of one whole bank following the other.
        QTest::newRow("all keys of both banks, MV-12")
            << 1065u
            << LightOperation([](XKeysDeviceWin& d) { d.setAllKeyLEDState(true, true, 2); })
            << keyLeds({0,  32, 1,  33, 2,  34, 8,  40, 9,  41, 10, 42,
                        16, 48, 17, 49, 18, 50, 24, 56, 25, 57, 26, 58},
                       2);
        // All eight places in each of the ten columns are keys on the MV-80, so bank 2 is the
        // unbroken range from 80 to 159.
        QVector<int> mv80Bank2;
        for (int index = 80; index < 160; ++index)
            mv80Bank2 << index;
        QTest::newRow("all keys of bank 2, MV-80")
            << 1089u
            << LightOperation([](XKeysDeviceWin& d) { d.setAllKeyLEDState(false, true, 1); })
            << keyLeds(mv80Bank2, 1);
        // State 0 takes a shorter way: two bank reports instead of one per key. Bank 1 is switched
        // off as well, although its flag is false here.
        QTest::newRow("all keys off is both banks off, whatever the banks say")
            << 1089u
            << LightOperation([](XKeysDeviceWin& d) { d.setAllKeyLEDState(false, true, 0); })
            << QStringList{"182/0/0", "182/1/0"};
        // The test for "off" looks at all 32 bits; the report carries the low byte.
        QTest::newRow("a state of 256 is not off")
            << 1065u
            << LightOperation([](XKeysDeviceWin& d) { d.setAllKeyLEDState(true, false, 0x100); })
            << keyLeds({0, 1, 2, 8, 9, 10, 16, 17, 18, 24, 25, 26}, 0);
    }

    void reports()
    {
        QFETCH(uint, productId);
        QFETCH(LightOperation, operation);
        QFETCH(QStringList, sent);
        connectKeypad(productId);
        operation(*device);
        // The whole list is compared, so a missing, additional or reordered report fails the row.
        QCOMPARE(SentReports::texts(Keypad), sent);
        QVERIFY(LogCapture::messages().isEmpty());
    }

    void wholeKeyGridOfTheMV80()
    {
        connectKeypad(1089);
        // 0x102 is not 0, so this goes key by key, and its low byte 2 is the state each report
        // carries.
        device->setAllKeyLEDState(true, true, 0x102); // state 2 after the cut to 8 bits
        const QStringList sent = SentReports::texts(Keypad);
        // 80 keys in two banks make 160 reports. The first and last four are then enough to show
        // the alternating order and both ends of the grid.
        QCOMPARE(sent.size(), 160);
        QCOMPARE(sent.mid(0, 4), keyLeds({0, 80, 1, 81}, 2));
        QCOMPARE(sent.mid(156), keyLeds({78, 158, 79, 159}, 2));
    }

    void reportLength_data()
    {
        QTest::addColumn<uint>("length");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("too short for the parameters") << 5u << false;
        // Six bytes are the leading 0 and the five parameters of writeData, with nothing left
        // over.
        QTest::newRow("just the parameters") << 6u << true;
        QTest::newRow("the usual length") << 36u << true;
        QTest::newRow("longest accepted") << 4096u << true;
        QTest::newRow("absurdly long") << 4097u << false;
        // Read as a signed number this is -1, which a check against the upper limit alone would
        // let through.
        QTest::newRow("negative as a signed length") << 0xFFFFFFFFu << false;
    }

    void reportLength()
    {
        QFETCH(uint, length);
        QFETCH(bool, accepted);
        vpieSetOutputLength(Keypad, length);
        connectKeypad(1089);
        QCOMPARE(device->writeData(181, 1, 2, 3, 4), accepted);
        if (!accepted) {
            QCOMPARE(vpieSentCount(Keypad), 0u);
            // A length out of range is reported with the same message as a refused send.
            QCOMPARE(LogCapture::messages(),
                     QStringList{"ERROR Error writing data to Mervak device "});
            return;
        }
        // The buffer is larger than the report and filled with 0xEE, so bytes that were never
        // written cannot pass for the zeros expected below.
        QVector<uint8_t> bytes(int(length) + 8, 0xEE);
        QCOMPARE(vpieSentReport(Keypad, 0, bytes.data(), uint32_t(bytes.size())), uint32_t(length));
        QCOMPARE(bytes.mid(0, 6), QVector<uint8_t>({0, 181, 1, 2, 3, 4}));
        // Whatever follows the parameters must be zero. With a length of 6 both sides are empty.
        QCOMPARE(bytes.mid(6, int(length) - 6), QVector<uint8_t>(int(length) - 6, 0));
        QVERIFY(LogCapture::messages().isEmpty());
    }

    // A keypad that refuses reports (unplugged, not yet closed): each light
    // command logs the error once and sends none of its remaining reports; the
    // next command tries again.
    void refusedReportsAreLoggedOncePerCommand()
    {
        connectKeypad(1065);
        // From here on sends to this keypad fail, until the call with 0 below lets them through
        // again.
        vpieFailSend(Keypad, 9);
        QVERIFY(!device->writeData(181, 1, 1, 0, 0));
        device->resetLights(0, 0);
        device->setAllKeyLEDState(true, true, 1);
        // One refusal for each of the three commands. Without the early stop, setAllKeyLEDState
        // alone would try 24 reports on this model.
        QCOMPARE(vpieRefusedCount(Keypad), 3u);
        QCOMPARE(LogCapture::messages(), times(3, "ERROR Error writing data to Mervak device "));
        QCOMPARE(vpieSentCount(Keypad), 0u);

        vpieFailSend(Keypad, 0);
        // No reconnecting is needed after the failures: the same handler sends again, to key 1 and
        // to 1 + 32 = 33.
        device->setKeyLEDState(true, true, 1, 1);
        QCOMPARE(SentReports::texts(Keypad), keyLeds({1, 33}, 1));
        QCOMPARE(LogCapture::messages().size(), 3);
    }

    void nothingIsSentWithoutAnOpenKeypad()
    {
        // The keypad is attached but the handler has not opened it, so it is the handler's own
        // state that must hold the reports back.
        QCOMPARE(vpieAttach(1089, 12, Keypad), 0);
        XKeysDeviceWin handler(nullptr);
        auto everyOperation = [&] {
            QVERIFY(!handler.writeData(181, 1, 1, 0, 0));
            handler.setLEDState(1, 1);
            handler.setKeyLED(1, 1);
            handler.setKeyLEDState(true, true, 1, 1);
            handler.setBacklightIntensity(1, 1);
            handler.turnOffRowsOfBacklights(true, true);
            handler.setAllKeyLEDState(true, true, 1);
            // Both ways through setAllKeyLEDState are tried, since state 0 sends bank reports and
            // other states send key reports.
            handler.setAllKeyLEDState(true, true, 0);
            handler.resetLights(0, 0);
        };
        everyOperation(); // never connected

        QVERIFY(handler.connectDevice());
        handler.closeDevice();
        // Clears what the connection itself sent or logged, so that the counts below belong to the
        // calls after closing.
        vpieClearSent(Keypad);
        LogCapture::clear();
        everyOperation(); // closed
        QCOMPARE(vpieSentCount(Keypad), 0u);
        // A refusal count of 0 shows that no send was even attempted; commands without an open
        // keypad are ignored silently, with no error logged.
        QCOMPARE(vpieRefusedCount(Keypad), 0u);
        QVERIFY(LogCapture::messages().isEmpty());
    }
};

QTEST_GUILESS_MAIN(DeviceOutputTest)
#include "tst_DeviceOutput.moc"
