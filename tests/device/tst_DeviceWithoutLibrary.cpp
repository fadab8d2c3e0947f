// A process without the HID library: every attempt finds no keypad, and the
// missing library is logged once.
#include "DeviceTestSupport.h"

#include "device/PieHidBinding_p.h"

#include <QtTest>

using namespace DeviceTest;

// Makes two connection attempts on one device and compares the recorded signals with the log, then
// calls the output and close methods, which must leave the log as it was.
class DeviceWithoutLibraryTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { prepareDeviceTests(); }

    void attemptsFindNoKeypad()
    {
        XKeysDeviceWin device(nullptr);
        SignalRecorder recorder(&device);
        const bool first = device.connectDevice();
        // The first result is only stored above, because with a library present it could be true
        // and must not fail the test before this skip.
        if (PieHid::api())
            QSKIP("a libpiehid.so.1 is on the library path of this process");
        QVERIFY(!first);
        QVERIFY(!device.connectDevice());
        QCOMPARE(recorder.events(),
                 QStringList({"S4 No Mervak device found", "S4 No Mervak device found"}));

        const QStringList logs = LogCapture::messages();
        // Two attempts, two signals, but two log lines in all: the second attempt added none.
        QCOMPARE(logs.size(), 2);
        QVERIFY2(logs[0].startsWith("ERROR PIEHID library could not be loaded "),
                 qPrintable(logs[0]));
        QCOMPARE(logs[1], QStringLiteral("INFO  No Mervak device found "));

        QVERIFY(!device.writeData(181, 1, 1, 0, 0));
        device.resetLights(0, 0);
        device.closeDevice();
        QCOMPARE(LogCapture::messages(), logs);
    }
};

QTEST_GUILESS_MAIN(DeviceWithoutLibraryTest)
#include "tst_DeviceWithoutLibrary.moc"
