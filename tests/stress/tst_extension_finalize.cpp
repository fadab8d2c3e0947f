// The runtime finalizes the extension, by its context or as a whole, while the
// HID library's thread is still delivering input reports: no crash, no handle
// left open, no key event after the finalizer has returned, and every key
// change until then arrives once and in order.
#include "ExtensionUnderTest.h"
#include "KeyStreamChecker.h"
#include "StressSize.h"

#include "standins/air/AirStandin.h"
#include "standins/piehid/VirtualPieHid.h"

#include <QtTest>

#include <atomic>
#include <thread>

namespace {

constexpr uint32_t Handle = 33;
constexpr int Mv80Keys = 80;
constexpr uint32_t MostReports = 1000000;
constexpr uint32_t MostPending = 512; // the feeder waits while the library holds more

bool isKeyEvent(const AirStandin::StatusEvent& event)
{
    return event.code == "KeyDownEvent" || event.code == "KeyUpEvent";
}

} // namespace

class FinalizeInFlight : public QObject, ExtensionUnderTest::Fixture
{
    Q_OBJECT

private slots:
    void initTestCase() { MERVAK_SET_UP_EXTENSION(); }

    void finalizeWhileReportsArrive()
    {
        const int cycles = stressSize(3, 50);

        for (int cycle = 0; cycle < cycles; ++cycle) {
            QVERIFY(ExtensionUnderTest::startWithMv80(loader, Handle));

            // The feeder goes on until the finalizer has returned.
            std::atomic<bool> stop{false};
            std::thread feeder([&] {
                for (uint32_t n = 0; n < MostReports && !stop.load(); ++n) {
                    while (vpiePendingReports(Handle) > MostPending && !stop.load())
                        std::this_thread::yield();
                    const QByteArray report = KeyStreamChecker::reportFor(n, Mv80Keys);
                    vpieQueueReport(Handle, reinterpret_cast<const uint8_t*>(report.constData()),
                                    uint32_t(report.size()));
                }
            });
            // Once key events flow, at a point that moves from cycle to cycle.
            QVERIFY(AirStandin::waitForEvent("KeyDownEvent", "", 3000) >= 0);
            QVERIFY(AirStandin::waitForEvent(
                        [](const AirStandin::StatusEvent& e) { return e.code == "KeyUpEvent"; },
                        3000, size_t(cycle) * 40) >= 0);
            if (cycle % 2 == 0)
                loader.finalizeContext();
            else
                loader.finalizeExtension();
            const std::vector<AirStandin::StatusEvent> untilFinalized = AirStandin::events();
            stop.store(true);
            feeder.join();
            QCOMPARE(vpieWaitIdle(10000), 0);

            QCOMPARE(vpieOpenHandleCount(), 0u);
            const std::vector<AirStandin::StatusEvent> all = AirStandin::events();
            for (size_t i = untilFinalized.size(); i < all.size(); ++i)
                QVERIFY2(!isKeyEvent(all[i]), "a key event after the finalizer returned");

            KeyStreamChecker checker(Mv80Keys);
            for (const AirStandin::StatusEvent& event : untilFinalized)
                checker.feed(QString::fromStdString(event.code),
                             QString::fromStdString(event.level));
            QVERIFY2(checker.faults().isEmpty(),
                     qPrintable(checker.faults().join(QLatin1Char('\n'))));
            QVERIFY2(checker.breaks() <= 1, qPrintable(QString::number(checker.breaks())));
            QVERIFY2(checker.presses() > 0, "no report was decoded before the finalizer ran");
            qInfo("cycle %d: %d key presses reached the application before the finalizer returned",
                  cycle, checker.presses());
        }
    }
};

QTEST_GUILESS_MAIN(FinalizeInFlight)
#include "tst_extension_finalize.moc"
