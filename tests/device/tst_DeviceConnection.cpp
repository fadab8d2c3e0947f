// Finding, opening and closing a keypad through the virtual HID library.
#include "DeviceTestSupport.h"

#include <QtTest>

#include <memory>

using namespace DeviceTest;

namespace {

// The tests choose these handles themselves when they attach a device. They differ so that open,
// close and sent counts can be read per device.
constexpr uint32_t Keypad = 10;
constexpr uint32_t SecondKeypad = 11;
constexpr uint32_t ForeignDevice = 9;
constexpr uint32_t UnknownProduct = 1234; // none of the three models
// Equal to SecondKeypad in value only: this number goes into the selector field, the other into
// the handle field.
constexpr uint32_t OtherSelector = 11;    // another interface of the keypad

// A device as a table row describes it. Rows fill it by position, so the field order must stay as
// it is: the first three go to vpieAttach, the last two to the fault setters.
struct VirtualDevice
{
    uint32_t productId;
    uint32_t selector;
    uint32_t handle;
    // Given to vpieFailOpen. 0 lets the open succeed; 5 is an ordinary failure, and
    // PieHid::OpenPermissionDenied has a log text of its own outside Windows.
    uint32_t openFault;
    // Given to vpieFailRegister, which makes the step after a successful open fail; 0 lets it
    // succeed.
    uint32_t registerFault;
};

// Each close wait as "<ms> ms, <closes of the keypad so far> closes"; waits
// happen on the test's own thread.
QStringList& closeWaits()
{
    // Lives until the program ends, so a test that reads it has to clear it first, as closing()
    // does.
    static QStringList waits;
    return waits;
}

// Installed as a plain function pointer, which can carry no state, hence the list behind
// closeWaits(). Reading the close count during the wait shows on which side of the library's close
// it falls: 0 is before, 1 is after.
void recordCloseWait(int milliseconds)
{
    closeWaits()
        << QStringLiteral("%1 ms, %2 closes").arg(milliseconds).arg(vpieCloseCount(Keypad));
}

} // namespace

// QTest::addColumn and QFETCH need a meta-type for the column. QVector<uint> has one because uint
// is built in, but VirtualDevice is not declared, so the vector is declared as a whole. The macro
// has to stand outside any namespace.
Q_DECLARE_METATYPE(QVector<VirtualDevice>)

class DeviceConnectionTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs once for the program, so the zero close wait set here holds for the tests that follow;
    // closing() changes it and has to put it back.
    void initTestCase() { prepareDeviceTests(); }
    // Qt Test calls this before each test function and before each data row. The tests attach the
    // same handles again and expect counts that start at 0, so nothing may be left over from the
    // test before.
    void init()
    {
        vpieReset();
        LogCapture::clear();
    }

    void constructionAndCasts()
    {
        {
            // The inner block ends the handler's life before the last check, which expects the
            // current pointer to be null again.
            XKeysDeviceWin device(nullptr);
            QCOMPARE(current(), &device);
            QCOMPARE(qobject_cast<IXKeyDevice*>(&device), static_cast<IXKeyDevice*>(&device));
            // A cast by interface name has to yield the address of the IXKeyDevice part, which may
            // differ from the object's own address. Hence the static_cast before the conversion to
            // void*.
            QCOMPARE(device.qt_metacast("MervakANE.IXKeyDevice/1.0"),
                     static_cast<void*>(static_cast<IXKeyDevice*>(&device)));
            QCOMPARE(device.qt_metacast("IXKeyDevice"),
                     static_cast<void*>(static_cast<IXKeyDevice*>(&device)));
            QCOMPARE(device.qt_metacast("XKeysDeviceWin"), static_cast<void*>(&device));
            QCOMPARE(device.qt_metacast("QObject"), static_cast<void*>(&device));
            QVERIFY(!device.qt_metacast("KeypadManager"));
            QVERIFY(!device.qt_metacast(nullptr));

            const QMetaObject* meta = device.metaObject();
            // Subtracting the offset leaves out the methods inherited from QObject. The fourth of
            // the handler's own is connectStatus, and its signature is in Qt's normalised form,
            // where const QString& reads QString.
            QCOMPARE(meta->methodCount() - meta->methodOffset(), 4);
            QCOMPARE(meta->method(meta->methodOffset() + 3).methodSignature(),
                     QByteArray("connectStatus(KEYPAD_STATUS,QString)"));
        }
        // A destroyed handler is no longer reachable by the data callback.
        QCOMPARE(current(), static_cast<XKeysDeviceWin*>(nullptr));
    }

    void destroyingAnOlderHandlerKeepsTheCurrentOne()
    {
        auto older = std::make_unique<XKeysDeviceWin>(nullptr);
        XKeysDeviceWin newer(nullptr);
        // The older handler goes while the newer one is registered. Its destructor may clear the
        // current pointer only if that still points to itself; otherwise the newer handler would
        // stop receiving input.
        older.reset();
        QCOMPARE(current(), &newer);
    }

    // A row gives the attached devices in search order and a fault for the enumeration, then the
    // expected result, signals, log lines and open handles. In the statuses the digit after S is
    // the KEYPAD_STATUS value: 1 for the MV-24, 2 for the MV-80, 3 for the MV-12 and 4 for a
    // failed attempt.
    void attempt_data()
    {
        QTest::addColumn<QVector<VirtualDevice>>("devices");
        QTest::addColumn<uint>("findFault");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<QStringList>("logs");
        QTest::addColumn<QVector<uint>>("openedAfter"); // handles open when the attempt is over

        const QString none = "S4 No Mervak device found";
        // The words match the status, but a captured log line starts with its level padded to five
        // characters and ends with a space. Both are compared exactly.
        const QString noneLog = "INFO  No Mervak device found ";
        QTest::newRow("nothing attached")
            << QVector<VirtualDevice>{} << 0u << false << QStringList{none} << QStringList{noneLog}
            << QVector<uint>{};
        // The MV-80 here has no fault of its own, yet a failing enumeration is reported just like
        // an empty one.
        QTest::newRow("enumeration fails")
            << QVector<VirtualDevice>{{VPIE_PRODUCT_MV80, VPIE_SELECTOR_KEYPAD, Keypad, 0, 0}} << 7u
            << false << QStringList{none} << QStringList{noneLog} << QVector<uint>{};
        // A device with the keypad's selector is opened before its product is turned down, as the
        // open counts in repeatedAttemptsLeakNoHandles show, so the handle has to be given back.
        QTest::newRow("foreign device is closed again")
            << QVector<VirtualDevice>{{UnknownProduct, VPIE_SELECTOR_KEYPAD, Keypad, 0, 0}} << 0u
            << false << QStringList{none} << QStringList{noneLog} << QVector<uint>{};
        // These two are passed over without being opened at all; attempt() checks that their open
        // count is 0.
        QTest::newRow("product 37 and other selectors are skipped")
            << QVector<VirtualDevice>{{PieHid::IgnoredProductId, VPIE_SELECTOR_KEYPAD, Keypad, 0,
                                       0},
                                      {VPIE_PRODUCT_MV80, OtherSelector, SecondKeypad, 0, 0}}
            << 0u << false << QStringList{none} << QStringList{noneLog} << QVector<uint>{};
        QTest::newRow("MV-24") << QVector<VirtualDevice>{{VPIE_PRODUCT_MV24, VPIE_SELECTOR_KEYPAD,
                                                          Keypad, 0, 0}}
                               << 0u << true << QStringList{"S1 Connected"}
                               << QStringList{"INFO  Found Device:Mervak MV-24, PID=1029 (PID #1) "}
                               << QVector<uint>{Keypad};
        QTest::newRow("MV-80")
            << QVector<VirtualDevice>{{VPIE_PRODUCT_MV80, VPIE_SELECTOR_KEYPAD, Keypad, 0, 0}} << 0u
            << true << QStringList{"S2 Connected"}
            << QStringList{"INFO  Found Device: Mervak MV-80, PID=1089 (PID #1) "}
            << QVector<uint>{Keypad};
        QTest::newRow("MV-12")
            << QVector<VirtualDevice>{{VPIE_PRODUCT_MV12, VPIE_SELECTOR_KEYPAD, Keypad, 0, 0}} << 0u
            << true << QStringList{"S3 Connected"}
            << QStringList{"INFO  Found Device: Mervak MV-12 Joystick, PID=1065 (PID #1) "}
            << QVector<uint>{Keypad};
        // The search passes the foreign device and stops at the MV-24, so the MV-80 behind it is
        // not left open. The log says PID #1 although the MV-24 is second in the list: that number
        // does not follow the list position.
        QTest::newRow("first keypad wins")
            << QVector<VirtualDevice>{{UnknownProduct, VPIE_SELECTOR_KEYPAD, ForeignDevice, 0, 0},
                                      {VPIE_PRODUCT_MV24, VPIE_SELECTOR_KEYPAD, Keypad, 0, 0},
                                      {VPIE_PRODUCT_MV80, VPIE_SELECTOR_KEYPAD, SecondKeypad, 0, 0}}
            << 0u << true << QStringList{"S1 Connected"}
            << QStringList{"INFO  Found Device:Mervak MV-24, PID=1029 (PID #1) "}
            << QVector<uint>{Keypad};
        // Only the connection is announced: an XK_ERROR would make the keypad
        // service try again in 5 s and reconnect the working keypad.
        QTest::newRow("failed open, then an MV-80")
            << QVector<VirtualDevice>{{VPIE_PRODUCT_MV24, VPIE_SELECTOR_KEYPAD, Keypad, 5, 0},
                                      {VPIE_PRODUCT_MV80, VPIE_SELECTOR_KEYPAD, SecondKeypad, 0, 0}}
            << 0u << true << QStringList{"S2 Connected"}
            << QStringList{"ERROR Error setting up Mervak device ",
                           "INFO  Found Device: Mervak MV-80, PID=1089 (PID #1) "}
            << QVector<uint>{SecondKeypad};
        // One XK_ERROR for the attempt, however many devices failed: a second
        // one would make the keypad service try twice next time.
        QTest::newRow("failed open and nothing else")
            << QVector<VirtualDevice>{{VPIE_PRODUCT_MV80, VPIE_SELECTOR_KEYPAD, Keypad, 5, 0}} << 0u
            << false << QStringList{"S4 Error setting up Mervak device"}
            << QStringList{"ERROR Error setting up Mervak device "} << QVector<uint>{};
        // Two log lines prove that the first failed open did not end the search.
        QTest::newRow("two failed opens: XK_ERROR once, each failure logged")
            << QVector<VirtualDevice>{{VPIE_PRODUCT_MV80, VPIE_SELECTOR_KEYPAD, Keypad, 5, 0},
                                      {VPIE_PRODUCT_MV24, VPIE_SELECTOR_KEYPAD, SecondKeypad, 5, 0}}
            << 0u << false << QStringList{"S4 Error setting up Mervak device"}
            << QStringList{"ERROR Error setting up Mervak device ",
                           "ERROR Error setting up Mervak device "}
            << QVector<uint>{};
        // Our libpiehid.so.1's answer for a node this user may not open: on
        // Linux the line names the udev rule (not beside this program or the
        // virtual library, so by name); Windows reads no result but 0.
#if defined(_WIN32)
        const QString deniedLog = "ERROR Error setting up Mervak device ";
#else
        // The advice goes to the log alone; the status in the row below is the same short text on
        // both platforms.
        const QString deniedLog =
            "ERROR Error setting up Mervak device: a Mervak keypad was found, but this user may "
            "not open it. As root, copy the udev rule 70-mervak-keypads.rules (it ships in the "
            "extension's Linux-x86-64 folder) into /etc/udev/rules.d/ and run 'udevadm control "
            "--reload' and 'udevadm trigger' ";
#endif
        QTest::newRow("permission denied")
            << QVector<VirtualDevice>{{1089, 12, 10, PieHid::OpenPermissionDenied, 0}} << 0u
            << false << QStringList{"S4 Error setting up Mervak device"} << QStringList{deniedLog}
            << QVector<uint>{};
        // Unlike a failed open, this stops the search: the MV-24 has no fault but is not tried.
        // The device is logged as found before registration fails. The status has a capital S in
        // "Setting", and the failure is logged as INFO, both different from a failed open.
        QTest::newRow("failed registration ends the attempt and closes the device")
            << QVector<VirtualDevice>{{VPIE_PRODUCT_MV80, VPIE_SELECTOR_KEYPAD, Keypad, 0, 6},
                                      {VPIE_PRODUCT_MV24, VPIE_SELECTOR_KEYPAD, SecondKeypad, 0, 0}}
            << 0u << false << QStringList{"S4 Error Setting up Mervak device"}
            << QStringList{"INFO  Found Device: Mervak MV-80, PID=1089 (PID #1) ",
                           "INFO  Error setting event callback for Mervak device "}
            << QVector<uint>{};
    }

    void attempt()
    {
        QFETCH(QVector<VirtualDevice>, devices);
        QFETCH(uint, findFault);
        QFETCH(bool, connected);
        QFETCH(QStringList, statuses);
        QFETCH(QStringList, logs);
        QFETCH(QVector<uint>, openedAfter);

        // Attaching in row order gives the search its order. Faults are set per handle, and a 0
        // from the row means no fault.
        for (const VirtualDevice& d : devices) {
            QCOMPARE(vpieAttach(d.productId, d.selector, d.handle), 0);
            vpieFailOpen(d.handle, d.openFault);
            vpieFailRegister(d.handle, d.registerFault);
        }
        vpieFailFind(findFault);

        XKeysDeviceWin device(nullptr);
        // Connected before the attempt, because the statuses are emitted while connectDevice runs.
        SignalRecorder recorder(&device);
        QCOMPARE(device.connectDevice(), connected);
        QCOMPARE(recorder.events(), statuses);
        QCOMPARE(LogCapture::messages(), logs);

        QVector<uint> open;
        for (const VirtualDevice& d : devices) {
            if (vpieIsOpen(d.handle))
                open << d.handle;
            // Being closed at the end is not enough for these: a device that was opened and closed
            // again would pass the check above.
            if (d.productId == PieHid::IgnoredProductId || d.selector != VPIE_SELECTOR_KEYPAD)
                QCOMPARE(vpieOpenCount(d.handle), 0u);
        }
        QCOMPARE(open, openedAfter);
        // The library's own total would also reveal an open handle that belongs to none of the
        // row's devices.
        QCOMPARE(vpieOpenHandleCount(), uint32_t(openedAfter.size()));
        // The condition guards first(), which must not be called on an empty vector; rows that
        // expect no connection have one.
        if (connected)
            QVERIFY(vpieIsRegistered(openedAfter.first()));
    }

    void connectionSendsModelReportThenLightReset_data()
    {
        QTest::addColumn<uint>("productId");
        QTest::addColumn<QStringList>("sent");
        // Of the three models, the MV-12 alone gets a report of its own ahead of the light reset.
        // The casts give the column's exact type, since QTest does not convert row values.
        QTest::newRow("MV-12") << uint32_t(VPIE_PRODUCT_MV12)
                               << (QStringList{"177/0/0"} +
                                   SentReports::texts(SentReports::lightsReset()));
        QTest::newRow("MV-80") << uint32_t(VPIE_PRODUCT_MV80)
                               << SentReports::texts(SentReports::lightsReset());
        QTest::newRow("MV-24") << uint32_t(VPIE_PRODUCT_MV24)
                               << SentReports::texts(SentReports::lightsReset());
    }

    void connectionSendsModelReportThenLightReset()
    {
        QFETCH(uint, productId);
        QFETCH(QStringList, sent);
        QCOMPARE(vpieAttach(productId, VPIE_SELECTOR_KEYPAD, Keypad), 0);
        XKeysDeviceWin device(nullptr);
        // "Connected" is announced only after the reports went out.
        QStringList sentWhenConnected;
        // Sender and receiver share this thread, so the lambda runs inside the emission and copies
        // what had been sent by then. Equal lists at the end mean that nothing was sent after the
        // announcement either.
        connect(&device, &XKeysDeviceWin::connectStatus, this, [&](KEYPAD_STATUS, const QString&) {
            sentWhenConnected = SentReports::texts(Keypad);
        });
        QVERIFY(device.connectDevice());
        QCOMPARE(SentReports::texts(Keypad), sent);
        QCOMPARE(sentWhenConnected, sent);
    }

    void noDeviceIsLoggedOnceWhileItStaysMissing()
    {
        XKeysDeviceWin device(nullptr);
        SignalRecorder recorder(&device);
        // Both attempts emit the status, but the second adds no log line: a caller that keeps
        // retrying must not fill the log.
        QVERIFY(!device.connectDevice());
        QVERIFY(!device.connectDevice());
        QCOMPARE(recorder.events(),
                 QStringList({"S4 No Mervak device found", "S4 No Mervak device found"}));
        QCOMPARE(LogCapture::count("INFO  No Mervak device found "), 1);

        // Once a keypad was connected, losing it is logged again.
        QCOMPARE(vpieAttach(VPIE_PRODUCT_MV80, VPIE_SELECTOR_KEYPAD, Keypad), 0);
        QVERIFY(device.connectDevice());
        QCOMPARE(vpieUnplug(Keypad), 0);
        // The unplugging is reported on the library's thread, so the test waits for its delivery
        // before searching again.
        QCOMPARE(vpieWaitIdle(5000), 0);
        QVERIFY(!device.connectDevice());
        // The count covers the whole test: one line from the first two attempts and one after the
        // lost connection.
        QCOMPARE(LogCapture::count("INFO  No Mervak device found "), 2);
    }

    void repeatedAttemptsLeakNoHandles()
    {
        QCOMPARE(vpieAttach(UnknownProduct, VPIE_SELECTOR_KEYPAD, ForeignDevice), 0);
        QCOMPARE(vpieAttach(VPIE_PRODUCT_MV80, VPIE_SELECTOR_KEYPAD, Keypad), 0);
        // With this fault every round opens and closes both devices: the foreign one for its
        // product, the keypad for its failed registration. Five rounds give five opens each and no
        // open handle.
        vpieFailRegister(Keypad, 3);
        XKeysDeviceWin device(nullptr);
        for (int i = 0; i < 5; ++i)
            QVERIFY(!device.connectDevice());
        QCOMPARE(vpieOpenHandleCount(), 0u);
        QCOMPARE(vpieOpenCount(ForeignDevice), 5u);
        QCOMPARE(vpieOpenCount(Keypad), 5u);

        // The keypad comes good: connected, and reconnecting after an unplug
        // leaves only the new handle open.
        vpieFailRegister(Keypad, 0);
        QVERIFY(device.connectDevice());
        QCOMPARE(vpieUnplug(Keypad), 0);
        QCOMPARE(vpieWaitIdle(5000), 0);
        // The second keypad has another handle on purpose. One open handle in total, and that one
        // being SecondKeypad, proves that the old one was closed.
        QCOMPARE(vpieAttach(VPIE_PRODUCT_MV24, VPIE_SELECTOR_KEYPAD, SecondKeypad), 0);
        QVERIFY(device.connectDevice());
        QCOMPARE(vpieOpenHandleCount(), 1u);
        QVERIFY(vpieIsOpen(SecondKeypad));
    }

    // The held keypad cannot be opened again and the next one fails to
    // register: the held MV-80 keeps its handle, key state, model and output.
    void failedReopenKeepsTheConnectedKeypad()
    {
        QCOMPARE(vpieAttach(VPIE_PRODUCT_MV80, VPIE_SELECTOR_KEYPAD, Keypad), 0);
        XKeysDeviceWin device(nullptr);
        SignalRecorder recorder(&device);
        QVERIFY(device.connectDevice());
        // The report arrives on the library's thread, so QTRY_COMPARE polls for P3. Key 3 stays
        // down for the release expected later.
        QVERIFY(queue(Keypad, keyReport({3})));
        QTRY_COMPARE(recorder.events(), QStringList({"S2 Connected", "P3"}));

        // Set after the first connection, which needed this open to succeed. The next attempt then
        // fails in two ways: the open for the held keypad, the registration for the second.
        vpieFailOpen(Keypad, 5);
        QCOMPARE(vpieAttach(VPIE_PRODUCT_MV24, VPIE_SELECTOR_KEYPAD, SecondKeypad), 0);
        vpieFailRegister(SecondKeypad, 4);
        vpieClearSent(Keypad);
        QVERIFY(!device.connectDevice());
        QVERIFY(!vpieIsOpen(SecondKeypad));
        QVERIFY(vpieIsOpen(Keypad));
        // Both banks are asked for, so two reports go out: index 5 for bank 1 and 5 + 80 = 85 for
        // bank 2. Another model's offset would show here.
        device.setKeyLEDState(true, true, 5, 1); // bank 2 at the MV-80's offset
        QCOMPARE(SentReports::texts(Keypad), QStringList({"181/5/1", "181/85/1"}));
        // 79 is 8 x 9 + 7, the last row of the tenth column. Key 3 is missing from this report, so
        // R3 comes first; had the failed attempt cleared the key state, there would be no R3.
        QVERIFY(queue(Keypad, keyReport({79}))); // the MV-80's ten columns
        // One status for the attempt, in the failed open's wording, although a registration failed
        // after it.
        QTRY_COMPARE(recorder.events().mid(2),
                     QStringList({"S4 Error setting up Mervak device", "R3", "P79"}));
    }

    // A search that fails while the handler holds its keypad leaves that
    // keypad open under XK_ERROR, a status that names no model: its input and
    // its lights take the smallest grid, the MV-12's four columns of three
    // keys, with bank 2 at 32.
    void keypadKeptThroughAFailedSearchHasTheSmallestGrid()
    {
        QCOMPARE(vpieAttach(VPIE_PRODUCT_MV80, VPIE_SELECTOR_KEYPAD, Keypad), 0);
        XKeysDeviceWin device(nullptr);
        SignalRecorder recorder(&device);
        QVERIFY(device.connectDevice());
        vpieFailFind(1);
        QVERIFY(!device.connectDevice());
        QVERIFY(vpieIsOpen(Keypad));

        vpieClearSent(Keypad);
        // Bank 1 is off in this call, so a single report goes out, for 5 + 32 = 37.
        device.setKeyLEDState(false, true, 5, 1);
        device.setAllKeyLEDState(true, true, 2);
        QStringList grid{"181/37/1"};
        // Indices are 8 x column + row with columns 0 to 3 and rows 0 to 2. Each key is lit in
        // bank 1 and then, 32 higher, in bank 2, so the order of the list matters: 1 + 12 x 2 = 25
        // reports.
        for (int index : {0, 1, 2, 8, 9, 10, 16, 17, 18, 24, 25, 26})
            grid << QStringLiteral("181/%1/2").arg(index)
                 << QStringLiteral("181/%1/2").arg(index + 32);
        QCOMPARE(SentReports::texts(Keypad), grid);

        // Keys 32 and 79 lie beyond the fourth column and are dropped. Key 31 is column 3, row 7,
        // and still counts: input is limited by columns, not to the three rows lit above.
        QVERIFY(queue(Keypad, keyReport({0, 31, 32, 79})));
        QCOMPARE(vpieWaitIdle(5000), 0);
        QCOMPARE(recorder.events(),
                 QStringList({"S2 Connected", "S4 No Mervak device found", "P0", "P31"}));
    }

    void closing()
    {
        // The product's waits, counted instead of slept: 250 ms before and
        // 250 ms after the library closes the handle, none without one.
        XKeysDeviceWin::resetCloseWait();
        XKeysDeviceWin::setCloseWaitFunction(&recordCloseWait);
        // The list is static and may hold entries from earlier use.
        closeWaits().clear();

        XKeysDeviceWin device(nullptr);
        device.closeDevice(); // never connected: nothing to do
        QVERIFY(LogCapture::messages().isEmpty());

        QCOMPARE(vpieAttach(VPIE_PRODUCT_MV80, VPIE_SELECTOR_KEYPAD, Keypad), 0);
        SignalRecorder recorder(&device);
        QVERIFY(device.connectDevice());
        LogCapture::clear();
        device.closeDevice();
        // The second call finds no open keypad. The checks below therefore expect one log line,
        // one close by the library and just two waits.
        device.closeDevice();
        // Put back before the handler connects again below, so that its destruction and the tests
        // after this one do not wait.
        XKeysDeviceWin::setCloseWaitFunction(nullptr);
        XKeysDeviceWin::setCloseWaitMilliseconds(0);
        QCOMPARE(closeWaits(), QStringList({"250 ms, 0 closes", "250 ms, 1 closes"}));
        QCOMPARE(LogCapture::messages(), QStringList{"INFO  Closing Mervak device... "});
        QCOMPARE(vpieCloseCount(Keypad), 1u);
        QVERIFY(!vpieIsOpen(Keypad));
        QCOMPARE(recorder.events(), QStringList{"S2 Connected"}); // closing says nothing

        // Closed, the handler sends nothing.
        vpieClearSent(Keypad);
        // The write is refused by its return value, and the sent count confirms that nothing
        // reached the library.
        QVERIFY(!device.writeData(181, 1, 1, 0, 0));
        QCOMPARE(vpieSentCount(Keypad), 0u);

        // And it can connect again.
        QVERIFY(device.connectDevice());
        QVERIFY(vpieIsOpen(Keypad));
    }

    void destroyingAConnectedHandlerClosesTheKeypad()
    {
        QCOMPARE(vpieAttach(VPIE_PRODUCT_MV12, VPIE_SELECTOR_KEYPAD, Keypad), 0);
        auto device = std::make_unique<XKeysDeviceWin>(nullptr);
        QVERIFY(device->connectDevice());
        // Drops the line logged on connecting, leaving just what the destructor logs.
        LogCapture::clear();
        // No closeDevice call comes first: the destructor has to close the handle, log it as
        // closeDevice does and withdraw the handler as the current one.
        device.reset();
        QCOMPARE(LogCapture::messages(), QStringList{"INFO  Closing Mervak device... "});
        QCOMPARE(vpieOpenHandleCount(), 0u);
        QCOMPARE(current(), static_cast<XKeysDeviceWin*>(nullptr));
    }
};

// A QCoreApplication without a GUI is enough, and it lets QTRY_COMPARE process events while it
// polls.
QTEST_GUILESS_MAIN(DeviceConnectionTest)
#include "tst_DeviceConnection.moc"
