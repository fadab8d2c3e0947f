// Start/stop pairs leave nothing behind on the keypad service's side: after
// many pairs, once the worker thread has carried them out and their pending
// connection attempts have run out, the process holds as many Qt objects as
// before them. A handler a stop does not delete, a timer or a helper object
// made per start that outlives its service, would show here as one object more
// per pair. (The host's memory over such pairs, on Linux and under Wine, is
// measured by service_cycle_memory, beside this program's source.)
#include "KeypadServiceFixture.h"
#include "StressSize.h"
#include "keypad/KeypadManager.h"

#include <QtTest>

#include <atomic>

// Qt's hook table (qhooks_p.h in Qt's private headers, part of Qt's binary
// interface since Qt 5.4): Qt calls the functions it holds at the start of
// every QObject's construction and at the end of its destruction.
extern quintptr Q_CORE_EXPORT qtHookData[];

namespace {

enum HookIndex
{
    AddQObjectHook = 3,
    RemoveQObjectHook = 4,
};

std::atomic<long> liveObjects{0};

void objectAdded(QObject*)
{
    liveObjects.fetch_add(1, std::memory_order_relaxed);
}

void objectRemoved(QObject*)
{
    liveObjects.fetch_sub(1, std::memory_order_relaxed);
}

long objectCount()
{
    return liveObjects.load(std::memory_order_relaxed);
}

// Counts Qt objects while it exists (from its construction on: the objects
// made before only count once they are gone, which the tests' differences
// cancel out).
class ObjectCounter
{
public:
    ObjectCounter()
        : previousAdd(qtHookData[AddQObjectHook]), previousRemove(qtHookData[RemoveQObjectHook])
    {
        qtHookData[AddQObjectHook] = reinterpret_cast<quintptr>(&objectAdded);
        qtHookData[RemoveQObjectHook] = reinterpret_cast<quintptr>(&objectRemoved);
    }
    ~ObjectCounter()
    {
        qtHookData[AddQObjectHook] = previousAdd;
        qtHookData[RemoveQObjectHook] = previousRemove;
    }
    ObjectCounter(const ObjectCounter&) = delete;
    ObjectCounter& operator=(const ObjectCounter&) = delete;

private:
    quintptr previousAdd;
    quintptr previousRemove;
};

} // namespace

class ServiceCyclesTest : public QObject
{
    Q_OBJECT

private slots:
    // Pairs back to back, as an application that starts and stops at once:
    // each start makes a handler and schedules the first connection attempt
    // 50 ms later, which the stop cancels; and restarts, each replacing the
    // handler of the one before.
    void nothingOutlivesItsService_data()
    {
        QTest::addColumn<bool>("restarts");
        QTest::newRow("start and stop") << false;
        QTest::newRow("restart") << true;
    }
    void nothingOutlivesItsService()
    {
        QFETCH(bool, restarts);
        const int pairs = stressSize(300, 30000);
        KeypadServiceFixture fixture;
        // Connection attempts at once: an attempt a stop cancels leaves no
        // timer waiting to run out, so the count is exact once the worker
        // has carried out what was queued.
        KeypadManager::setConnectionDelays(0, 0);
        ObjectCounter counter;

        // One pair first: what the service makes once, on its first use, stays.
        QVERIFY(fixture.invoke("startService"));
        QVERIFY(fixture.invoke("stopService"));
        fixture.waitForWorker();
        QTRY_COMPARE_WITH_TIMEOUT(fixture.handlerCount(), 0, 5000);
        const long before = objectCount();

        for (int i = 0; i < pairs; ++i) {
            QVERIFY(fixture.invoke("startService"));
            if (!restarts)
                QVERIFY(fixture.invoke("stopService"));
        }
        QVERIFY(fixture.invoke("stopService"));
        fixture.waitForWorker();
        // Handlers go by deferred deletion, in a later turn of the worker's loop.
        QTRY_COMPARE_WITH_TIMEOUT(fixture.handlerCount(), 0, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(objectCount(), before, 5000);
        KeypadManager::resetConnectionDelays();
    }
};

QTEST_GUILESS_MAIN(ServiceCyclesTest)
#include "tst_service_cycles.moc"
