// Input reports from the virtual HID library's own thread: keys, joystick and
// twist, unplugging, and callbacks racing connection and destruction.
#include "DeviceTestSupport.h"

#include "abi/PieHid.h"
#include "device/DeviceDataCallback.h"

#include <QThread>
#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <thread>

using namespace DeviceTest;

Q_DECLARE_METATYPE(QList<QByteArray>)

namespace {

constexpr uint32_t Keypad = 10;

// An MV-12 report: joystick bytes, twist counter, time stamp (most significant
// byte first), keys down; a reference-only report marks byte 2 with 2.
QByteArray stick(int x, int y, int twist, uint32_t time, bool referenceOnly = false,
                 const QVector<int>& keysDown = {})
{
    QByteArray report = keyReport(keysDown);
    report[2] = char(referenceOnly ? 2 : 0);
    report[7] = char(x);
    report[8] = char(y);
    report[9] = char(twist);
    report[13] = char(time >> 24);
    report[14] = char(time >> 16);
    report[15] = char(time >> 8);
    report[16] = char(time);
    return report;
}

QByteArray reference(int x, int y, int twist)
{
    return stick(x, y, twist, 0, true);
}

// A worker thread that runs one function at a time for the test, as the keypad
// service's worker thread runs the handler. Functions are handed over under a
// std::mutex, so that ThreadSanitizer sees the hand-over.
class Worker : public QThread
{
public:
    Worker() { start(); }
    // The end of the thread is awaited under the mutex as well: QThread::wait
    // alone is invisible to ThreadSanitizer.
    ~Worker() override
    {
        {
            std::unique_lock<std::mutex> guard(mutex);
            stopping = true;
            changed.notify_all();
            changed.wait(guard, [this] { return finished; });
        }
        wait();
    }
    // Runs the function on the worker thread and waits for it.
    void run(std::function<void()> fn)
    {
        std::unique_lock<std::mutex> guard(mutex);
        task = std::move(fn);
        changed.notify_all();
        changed.wait(guard, [this] { return !task; });
    }

private:
    void run() override
    {
        std::unique_lock<std::mutex> guard(mutex);
        for (;;) {
            changed.wait(guard, [this] { return stopping || task; });
            if (stopping) {
                finished = true;
                changed.notify_all();
                return;
            }
            guard.unlock();
            task();
            guard.lock();
            task = nullptr;
            changed.notify_all();
        }
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::function<void()> task;
    bool stopping = false;
    bool finished = false;
};

} // namespace

class DeviceInputTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<XKeysDeviceWin> device;
    std::unique_ptr<SignalRecorder> recorder;

    // A handler connected to one keypad of this model, its signals recorded
    // from the library's thread.
    void connectKeypad(uint32_t productId)
    {
        QCOMPARE(vpieAttach(productId, 12, Keypad), 0);
        device = std::make_unique<XKeysDeviceWin>(nullptr);
        recorder = std::make_unique<SignalRecorder>(device.get());
        QVERIFY(device->connectDevice());
        recorder->clear();
        LogCapture::clear();
    }

    // Everything emitted once the library has delivered all it was given.
    QStringList delivered()
    {
        if (vpieWaitIdle(5000) != 0)
            return {"library still busy"};
        return recorder->events();
    }

private slots:
    void initTestCase() { prepareDeviceTests(); }
    void init()
    {
        vpieReset();
        LogCapture::clear();
        setTwistActive(false);
    }
    void cleanup()
    {
        recorder.reset();
        device.reset();
        QsLogging::Logger::singleton().setThreshold(QsLogging::Info);
    }

    void keys_data()
    {
        QTest::addColumn<uint>("productId");
        QTest::addColumn<QList<QByteArray>>("reports");
        QTest::addColumn<QStringList>("signalsSent");

        QTest::newRow("MV-80 presses in index order, a repeat says nothing")
            << 1089u << QList<QByteArray>{keyReport({0, 2}), keyReport({0, 2}), keyReport({2})}
            << QStringList{"P0", "P2", "R0"};
        QTest::newRow("MV-80 last key")
            << 1089u << QList<QByteArray>{keyReport({79})} << QStringList{"P79"};
        QTest::newRow("MV-80 presses and releases in one report")
            << 1089u << QList<QByteArray>{keyReport({1, 9}), keyReport({9, 10, 40})}
            << QStringList{"P1", "P9", "R1", "P10", "P40"};
        QTest::newRow("MV-24 reads four columns")
            << 1029u
            << QList<QByteArray>{inputReport(
                   {{3, 0x01}, {6, 0x80}, {7, 0xFF}, {8, 0xFF}, {9, 0xFF}, {12, 0xFF}, {16, 0xFF}})}
            << QStringList{"P0", "P31"};
        QTest::newRow("MV-12 bytes from 7 on are the joystick, no keys")
            << 1065u
            << QList<QByteArray>{inputReport(
                   {{3, 0x01}, {7, 0xFF}, {8, 0xFF}, {9, 0xFF}, {12, 0xFF}, {16, 0xFF}})}
            << QStringList{"P0", "J-1,-1,0"};
        QTest::newRow("MV-12 keys come before the joystick")
            << 1065u << QList<QByteArray>{stick(5, 0, 0, 10, false, {0, 17})}
            << QStringList{"P0", "P17", "J5,0,0"};
        QTest::newRow("MV-24 ignores the joystick bytes")
            << 1029u << QList<QByteArray>{stick(5, 5, 9, 10)} << QStringList{};
    }

    void keys()
    {
        QFETCH(uint, productId);
        QFETCH(QList<QByteArray>, reports);
        QFETCH(QStringList, signalsSent);
        connectKeypad(productId);
        for (const QByteArray& report : reports)
            QVERIFY(queue(Keypad, report));
        QCOMPARE(delivered(), signalsSent);
        // Trace lines are below the threshold: nothing is logged.
        QVERIFY(LogCapture::messages().isEmpty());
    }

    void joystick_data()
    {
        QTest::addColumn<QList<QByteArray>>("reports");
        QTest::addColumn<QStringList>("signalsSent");

        QTest::newRow("axis bytes above 128 are negative")
            << QList<QByteArray>{stick(255, 128, 0, 10)} << QStringList{"J-1,128,0"};
        QTest::newRow("a centred twist needs a step of two, then of one")
            << QList<QByteArray>{stick(0, 0, 1, 10), stick(0, 0, 2, 20), stick(0, 0, 4, 30),
                                 stick(0, 0, 5, 40)}
            << QStringList{"J0,0,1", "J0,0,1"};
        QTest::newRow("twisting back")
            << QList<QByteArray>{reference(0, 0, 10), stick(0, 0, 7, 10)} << QStringList{"J0,0,-1"};
        QTest::newRow("steps beyond 49 are the counter wrapping")
            << QList<QByteArray>{reference(0, 0, 250), stick(0, 0, 3, 10), stick(0, 0, 52, 20),
                                 stick(0, 0, 102, 30)}
            << QStringList{"J0,0,1"};
        QTest::newRow("the stick moves, stays, and comes back once")
            << QList<QByteArray>{stick(5, 0, 0, 10), stick(5, 0, 0, 20), stick(0, 0, 0, 30),
                                 stick(0, 0, 0, 40)}
            << QStringList{"J5,0,0", "J0,0,0"};
        QTest::newRow("drift during a recent twist is suppressed")
            << QList<QByteArray>{stick(0, 0, 3, 100), stick(5, 5, 4, 299), stick(5, 5, 4, 400),
                                 stick(6, 6, 5, 450)}
            << QStringList{"J0,0,1", "J0,0,1", "J5,5,0", "J6,6,0"};
        QTest::newRow("a twist 200 ticks ago is over")
            << QList<QByteArray>{stick(0, 0, 3, 100), stick(5, 5, 5, 300)}
            << QStringList{"J0,0,1", "J5,5,0"};
        QTest::newRow("an earlier time stamp counts as recent")
            << QList<QByteArray>{stick(0, 0, 3, 1000), stick(5, 5, 4, 500)}
            << QStringList{"J0,0,1", "J0,0,1"};
        QTest::newRow("time stamps wrap around")
            << QList<QByteArray>{stick(0, 0, 3, 0xFFFFFFA0u), stick(5, 5, 4, 0x10)}
            << QStringList{"J0,0,1", "J0,0,1"};
        // Reference values are stored as the raw bytes: 255 is not -1 there.
        QTest::newRow("reference reports set the last position and send nothing")
            << QList<QByteArray>{reference(5, 5, 0), stick(5, 5, 0, 10), reference(255, 0, 0),
                                 stick(255, 0, 0, 20)}
            << QStringList{"J-1,0,0"};
    }

    void joystick()
    {
        QFETCH(QList<QByteArray>, reports);
        QFETCH(QStringList, signalsSent);
        connectKeypad(1065);
        for (const QByteArray& report : reports)
            QVERIFY(queue(Keypad, report));
        QCOMPARE(delivered(), signalsSent);
    }

    // Every attempt starts from a centred stick and a twist counter of 0, and
    // every connection from a time stamp of 0 (the twist itself goes on).
    void attemptsForgetJoystickState_data()
    {
        QTest::addColumn<QList<QByteArray>>("before");
        QTest::addColumn<bool>("attemptFails");
        QTest::addColumn<QList<QByteArray>>("after");
        QTest::addColumn<QStringList>("signalsSent");

        QTest::newRow("a failed attempt forgets the stick position")
            << QList<QByteArray>{stick(5, 0, 0, 10)} << true
            << QList<QByteArray>{stick(5, 0, 0, 20)} << QStringList{"J5,0,0"};
        QTest::newRow("a connection forgets the stick position")
            << QList<QByteArray>{stick(5, 0, 0, 10)} << false
            << QList<QByteArray>{stick(5, 0, 0, 20)} << QStringList{"J5,0,0"};
        QTest::newRow("a connection forgets the twist counter")
            << QList<QByteArray>{reference(0, 0, 2)} << false
            << QList<QByteArray>{stick(0, 0, 2, 20)} << QStringList{"J0,0,1"};
        // 1100 ticks after the last report, but 100 after the connection.
        QTest::newRow("a connection forgets the time stamp")
            << QList<QByteArray>{stick(0, 0, 3, 0xFFFFFC18u)} << false
            << QList<QByteArray>{stick(5, 5, 1, 100)} << QStringList{"J0,0,1"};
    }

    void attemptsForgetJoystickState()
    {
        QFETCH(QList<QByteArray>, before);
        QFETCH(bool, attemptFails);
        QFETCH(QList<QByteArray>, after);
        QFETCH(QStringList, signalsSent);
        connectKeypad(1065);
        for (const QByteArray& report : before)
            QVERIFY(queue(Keypad, report));
        QCOMPARE(vpieWaitIdle(5000), 0);

        vpieFailOpen(Keypad, attemptFails ? 5 : 0);
        QCOMPARE(device->connectDevice(), !attemptFails);
        vpieFailOpen(Keypad, 0);
        QCOMPARE(vpieWaitIdle(5000), 0);
        recorder->clear();
        for (const QByteArray& report : after)
            QVERIFY(queue(Keypad, report));
        QCOMPARE(delivered(), signalsSent);
    }

    void twistStateOutlivesTheConnection()
    {
        connectKeypad(1065);
        QVERIFY(queue(Keypad, stick(0, 0, 3, 10)));
        QCOMPARE(delivered(), QStringList{"J0,0,1"});

        // A new handler and connection: a step of one is still a twist.
        recorder.reset();
        device.reset();
        QCOMPARE(vpieDetach(Keypad), 0);
        connectKeypad(1065);
        QVERIFY(queue(Keypad, stick(0, 0, 1, 20)));
        QCOMPARE(delivered(), QStringList{"J0,0,1"});
    }

    void traceLines()
    {
        connectKeypad(1065);
        QsLogging::Logger::singleton().setThreshold(QsLogging::Trace);
        QVERIFY(queue(Keypad, stick(-3, 0, 0, 10, false, {4})));
        QVERIFY(queue(Keypad, stick(-3, 0, 0, 20)));
        QCOMPARE(delivered(), QStringList({"P4", "J-3,0,0", "R4"}));
        QCOMPARE(LogCapture::messages(),
                 QStringList({"TRACE Key 4 pressed ", "TRACE Joystick event X= -3 Y= 0 Z= 0 ",
                              "TRACE Key 4 released "}));
    }

    void keysHeldAtConnectionArePressedFirst()
    {
        connectKeypad(1089);
        QVERIFY(queue(Keypad, keyReport({5})));
        QCOMPARE(delivered(), QStringList{"P5"});

        // Unplugged with the key down and plugged in again, still held: the
        // report waiting at registration is decoded against cleared key state.
        QCOMPARE(vpieUnplug(Keypad), 0);
        QCOMPARE(delivered(), QStringList({"P5", "S5 Device disconnected"}));
        recorder->clear();
        QCOMPARE(vpieAttach(1089, 12, Keypad), 0);
        QVERIFY(queue(Keypad, keyReport({5})));
        // The library hands the report to the callback before the connection
        // is announced: the connection still comes first.
        vpieDeliverDuringRegistration(1);
        QVERIFY(device->connectDevice());
        QCOMPARE(delivered(), QStringList({"S2 Connected", "P5"}));
    }

    // An unplugging the library reports while the handler is still connecting
    // is announced after the connection.
    void unpluggingDuringConnectionFollowsIt()
    {
        QCOMPARE(vpieAttach(1089, 12, Keypad), 0);
        XKeysDeviceWin handler(nullptr);
        bool unplugged = false;
        connect(
            &handler, &XKeysDeviceWin::connectStatus, this,
            [&](KEYPAD_STATUS, const QString&) {
                if (!unplugged) {
                    unplugged = true;
                    deviceDataCallback(nullptr, Keypad, 307);
                }
            },
            Qt::DirectConnection);
        SignalRecorder signalsOf(&handler);
        QVERIFY(handler.connectDevice());
        QCOMPARE(signalsOf.events(), QStringList({"S2 Connected", "S5 Device disconnected"}));
        QCOMPARE(vpieReleaseCount(Keypad), 1u);
    }

    void unplugging()
    {
        connectKeypad(1089);
        QVERIFY(queue(Keypad, keyReport({1})));
        QCOMPARE(delivered(), QStringList{"P1"});
        QCOMPARE(vpieUnplug(Keypad), 0);
        QCOMPARE(delivered(), QStringList({"P1", "S5 Device disconnected"}));
        QCOMPARE(vpieReleaseCount(Keypad), 1u);
        QVERIFY(LogCapture::messages().isEmpty());

        // The handler still holds the lost keypad and its model: writes are
        // refused by the library; and once the handle can be written again,
        // bank 2 is still at the MV-80's offset.
        vpieClearSent(Keypad);
        device->setKeyLEDState(false, true, 0, 1);
        QCOMPARE(LogCapture::messages(), QStringList{"ERROR Error writing data to Mervak device "});
        QCOMPARE(vpieSentCount(Keypad), 0u);
        QCOMPARE(vpieAttach(1089, 12, Keypad), 0);
        QCOMPARE(pieOpenDevice(Keypad, 0), 0u);
        device->setKeyLEDState(false, true, 5, 1);
        QCOMPARE(SentReports::texts(Keypad), QStringList{"181/85/1"});

        // Closing releases it for good; a late unplug says nothing more.
        LogCapture::clear();
        device->closeDevice();
        QCOMPARE(LogCapture::messages(), QStringList{"INFO  Closing Mervak device... "});
        QCOMPARE(deviceDataCallback(nullptr, Keypad, 307), 1u);
        QCOMPARE(delivered(), QStringList({"P1", "S5 Device disconnected"}));
        QCOMPARE(vpieReleaseCount(Keypad), 1u);
    }

    void otherErrorCodesAreDataNotifications()
    {
        connectKeypad(1089);
        QCOMPARE(vpieNotify(Keypad, 5), 0);
        QCOMPARE(delivered(), QStringList{});
        QVERIFY(queue(Keypad, keyReport({3})));
        QCOMPARE(delivered(), QStringList{"P3"});
    }

    void callbacksForAnotherHandleAreDropped()
    {
        connectKeypad(1089);
        QCOMPARE(vpieAttach(1029, 12, 11), 0);
        QVERIFY(queue(11, keyReport({1})));
        QCOMPARE(deviceDataCallback(nullptr, 11, 0), 1u);
        QCOMPARE(deviceDataCallback(nullptr, 11, 307), 1u);
        QCOMPARE(delivered(), QStringList{});
        QCOMPARE(vpiePendingReports(11), 1u);
        QCOMPARE(vpieReleaseCount(Keypad) + vpieReleaseCount(11), 0u);

        // A newer handler takes over: the older one's keypad is no longer heard.
        XKeysDeviceWin newer(nullptr);
        SignalRecorder newerRecorder(&newer);
        QVERIFY(queue(Keypad, keyReport({2})));
        QCOMPARE(vpieUnplug(Keypad), 0);
        QCOMPARE(delivered(), QStringList{});
        QVERIFY(newerRecorder.events().isEmpty());
        QCOMPARE(vpieReleaseCount(Keypad), 0u);
    }

    // The handler lives on a worker thread and reconnects while the library's
    // thread delivers reports for the same keypad.
    void reconnectingWhileReportsArrive()
    {
        Worker worker;
        QCOMPARE(vpieAttach(1089, 12, Keypad), 0);
        XKeysDeviceWin* handler = nullptr;
        worker.run([&] { handler = new XKeysDeviceWin(nullptr); });
        SignalRecorder signalsOf(handler);
        worker.run([&] { QVERIFY(handler->connectDevice()); });

        std::atomic<bool> stop{false};
        std::thread producer([&] {
            for (int i = 0; i < 4000 && !stop; ++i)
                queue(Keypad, keyReport({i % 2 ? 7 : 70}));
        });
        for (int i = 0; i < 20; ++i)
            worker.run([&] { handler->connectDevice(); });
        producer.join();
        QCOMPARE(vpieWaitIdle(5000), 0);

        signalsOf.clear();
        QVERIFY(queue(Keypad, keyReport({})));
        QVERIFY(queue(Keypad, keyReport({33})));
        QCOMPARE(vpieWaitIdle(5000), 0);
        QTRY_COMPARE(signalsOf.events().isEmpty() ? QString() : signalsOf.events().last(),
                     QString("P33"));

        worker.run([&] { delete handler; });
        QCOMPARE(vpieOpenHandleCount(), 0u);
    }

    // Destroying a connected handler while the library keeps delivering: the
    // callbacks that come after touch nothing of it.
    void destroyingWhileReportsArrive()
    {
        XKeysDeviceWin::setCloseWaitMilliseconds(5);
        Worker worker;
        QCOMPARE(vpieAttach(1065, 12, Keypad), 0);
        XKeysDeviceWin* handler = nullptr;
        worker.run([&] {
            handler = new XKeysDeviceWin(nullptr);
            handler->connectDevice();
        });
        SignalRecorder signalsOf(handler);

        std::atomic<bool> stop{false};
        std::atomic<int> queued{0};
        std::thread producer([&] {
            for (int i = 0; !stop; ++i) {
                if (queue(Keypad, stick(i % 7, 0, i % 256, uint32_t(i), false, {i % 12})))
                    ++queued;
                if (i % 64 == 0)
                    deviceDataCallback(nullptr, Keypad, 0);
            }
        });
        QTRY_VERIFY(queued > 200);
        worker.run([&] { delete handler; });
        QCOMPARE(current(), static_cast<XKeysDeviceWin*>(nullptr));
        QVERIFY(!vpieIsOpen(Keypad));
        QCOMPARE(deviceDataCallback(nullptr, Keypad, 0), 1u);
        QCOMPARE(deviceDataCallback(nullptr, Keypad, 307), 1u);
        stop = true;
        producer.join();
        QCOMPARE(vpieWaitIdle(5000), 0);
        QCOMPARE(vpieReleaseCount(Keypad), 0u);
        XKeysDeviceWin::setCloseWaitMilliseconds(0);
    }
};

QTEST_GUILESS_MAIN(DeviceInputTest)
#include "tst_DeviceInput.moc"
