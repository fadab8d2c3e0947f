// Input reports at full speed from the HID library's thread while the keypad
// service is stopped and started again and again: nothing crashes, and every
// key change of a connection reaches the application once and in order.
#include "KeyStreamChecker.h"
#include "KeypadServiceFixture.h"
#include "StressSize.h"

#include "standins/air/AirStandin.h"
#include "standins/piehid/VirtualPieHid.h"

#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

constexpr uint32_t Handle = 21;
constexpr int Mv80Keys = 80;
constexpr uint32_t MostPending = 512; // the feeder waits while the library holds more

// Queues reports 0 to count - 1 from a thread of its own, as fast as the road
// takes them: it waits while the library holds many reports, and every 256
// reports until the worker has caught up with what was queued to it, so that
// the key events do not pile up in front of the service's restarts. It goes no
// further than the main thread allows, so that reports keep arriving while the
// service is stopped and started.
class Feeder
{
public:
    explicit Feeder(KeypadServiceFixture& service) : service(service) {}
    // A test that failed half-way lets the feeder run to its end.
    ~Feeder()
    {
        allow(UINT32_MAX);
        if (thread.joinable())
            thread.join();
    }

    void start(uint32_t count)
    {
        thread = std::thread([this, count] {
            for (uint32_t n = 0; n < count; ++n) {
                {
                    std::unique_lock<std::mutex> guard(mutex);
                    progress.wait(guard, [&] { return n < allowed; });
                }
                while (vpiePendingReports(Handle) > MostPending)
                    std::this_thread::yield();
                const QByteArray report = KeyStreamChecker::reportFor(n, Mv80Keys);
                vpieQueueReport(Handle, reinterpret_cast<const uint8_t*>(report.constData()),
                                uint32_t(report.size()));
                if (n % 256 == 255)
                    service.waitForWorker();
                std::lock_guard<std::mutex> guard(mutex);
                queued = n + 1;
                progress.notify_all();
            }
        });
    }
    void allow(uint32_t count)
    {
        std::lock_guard<std::mutex> guard(mutex);
        allowed = count;
        progress.notify_all();
    }
    void waitUntilQueued(uint32_t count)
    {
        std::unique_lock<std::mutex> guard(mutex);
        progress.wait(guard, [&] { return queued >= count; });
    }
    void join() { thread.join(); }

private:
    KeypadServiceFixture& service;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable progress;
    uint32_t queued = 0;
    uint32_t allowed = 0;
};

} // namespace

class InputUnderRestarts : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        vpieReset();
        AirStandin::reset();
        AirStandin::setEventRecording(false);
        vpieAttach(VPIE_PRODUCT_MV80, VPIE_SELECTOR_KEYPAD, Handle);
    }

    void everyKeyChangeOnceAndInOrder()
    {
        const uint32_t reports = uint32_t(stressSize(20000, 1000000));
        const int restarts = stressSize(20, 1000);

        KeyStreamChecker checker(Mv80Keys);
        KeypadServiceFixture service(KeypadServiceFixture::testContext(),
                                     KeypadServiceFixture::Start::AsPrepared);
        service.setObserver([&checker](const QString& code, const QString& level) {
            checker.feed(code, level); // on the worker thread, one event at a time
        });
        service.invoke("startService");
        QVERIFY(service.waitForConnections(1));

        // Round r: the reports up to quota(r), then a restart, during which
        // the reports of the next round are already on their way.
        const auto quota = [&](int r) { return uint32_t(quint64(reports) * r / (restarts + 1)); };
        Feeder feeder(service);
        feeder.allow(quota(1));
        feeder.start(reports);
        for (int r = 1; r <= restarts; ++r) {
            feeder.waitUntilQueued(quota(r));
            service.invoke("stopService");
            service.invoke("startService");
            feeder.allow(r == restarts ? reports : quota(r + 1));
            QVERIFY2(service.waitForConnections(r + 1),
                     qPrintable(QStringLiteral("no connection after restart %1").arg(r)));
        }
        feeder.join();

        // One report more once the last connection stands: nothing after it is lost.
        const QByteArray last = KeyStreamChecker::reportFor(reports, Mv80Keys);
        QCOMPARE(vpieQueueReport(Handle, reinterpret_cast<const uint8_t*>(last.constData()),
                                 uint32_t(last.size())),
                 0);
        service.settle();
        service.shutdown();

        qInfo("%u reports, %d restarts: %d presses reached the application, %d breaks "
              "(%d of them reports dropped while a handle closed)",
              reports, restarts, checker.presses(), checker.breaks(), checker.dropBreaks());
        QVERIFY2(checker.faults().isEmpty(), qPrintable(checker.faults().join(QLatin1Char('\n'))));
        QCOMPARE(service.connections(), restarts + 1);
        const int resets = checker.breaks() - checker.dropBreaks();
        QVERIFY2(resets <= service.connections() && checker.dropBreaks() <= restarts,
                 qPrintable(QStringLiteral("%1 breaks in the key stream (%2 with a release) for "
                                           "%3 connections and %4 restarts")
                                .arg(checker.breaks())
                                .arg(checker.dropBreaks())
                                .arg(service.connections())
                                .arg(restarts)));
        QCOMPARE(checker.lastPressed(), int(reports % Mv80Keys));
        QCOMPARE(vpieOpenHandleCount(), 0u);
    }
};

QTEST_GUILESS_MAIN(InputUnderRestarts)
#include "tst_input_restarts.moc"
