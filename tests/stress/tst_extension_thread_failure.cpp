// The context initializer when the system cannot create the worker thread
// (pthread_create refusing with EAGAIN, as under an address-space or process
// limit): it returns, the failure is logged at Error once, the service and
// light functions do nothing, and a later initialisation with threads to spare
// starts the service as usual.
//
// This program defines pthread_create itself; the Qt core library, and the
// extension through it, reach this definition first. It passes every call on
// to the next definition (the C library's, or a sanitizer's interceptor, which
// then keeps following the thread) unless the test has switched refusal on.
#include "ExtensionUnderTest.h"
#include "LogEvents.h"
#include "standins/air/AirStandin.h"
#include "standins/piehid/VirtualPieHid.h"

#include <QtTest>

#include <atomic>
#include <cerrno>

#include <dlfcn.h>
#include <pthread.h>

namespace {

std::atomic<bool> refuseThreads{false};
std::atomic<int> refusedThreads{0};

using CreateThread = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

CreateThread nextCreateThread()
{
    static const CreateThread next =
        reinterpret_cast<CreateThread>(dlsym(RTLD_NEXT, "pthread_create"));
    return next;
}

// Error lines, and lines with the given message, among the log events.
int logLinesWhere(const std::function<bool(const std::string&)>& matches)
{
    int count = 0;
    for (const std::string& line : LogEvents::lines(AirStandin::events()))
        count += matches(line);
    return count;
}

int errorLines()
{
    return logLinesWhere([](const std::string& line) { return line.compare(0, 6, "ERROR ") == 0; });
}

int linesWith(const std::string& message)
{
    return logLinesWhere([&](const std::string& line) {
        return line.size() >= message.size() &&
               line.compare(line.size() - message.size(), message.size(), message) == 0;
    });
}

} // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*routine)(void*), void* argument)
{
    if (refuseThreads.load()) {
        ++refusedThreads;
        return EAGAIN;
    }
    const CreateThread next = nextCreateThread();
    return next ? next(thread, attributes, routine, argument) : ENOSYS;
}

class ThreadCreationFails : public QObject, ExtensionUnderTest::Fixture
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(nextCreateThread());
        vpieReset();
        QCOMPARE(vpieAttach(VPIE_PRODUCT_MV80, VPIE_SELECTOR_KEYPAD, 5), 0);
        MERVAK_SET_UP_EXTENSION();
    }

    void cleanupTestCase()
    {
        refuseThreads = false;
        loader.finalizeContext();
        loader.finalizeExtension();
    }

    void initializerReturnsWithoutService()
    {
        AirStandin::reset();
        refuseThreads = true;
        QVERIFY(loader.initializeContext()); // a hang here is the fault
        refuseThreads = false;
        QVERIFY(refusedThreads.load() >= 1);

        QCOMPARE(loader.reportedFunctionCount(), 9u);
        QCOMPARE(errorLines(), 1);
        QCOMPARE(linesWith("Could not start main thread: the keypad service is not available "), 1);

        // No manager: the service and light functions do nothing, not even
        // log, and answer null; the queries still answer.
        const std::size_t before = AirStandin::eventCount();
        QCOMPARE(loader.call("startService"), FREObject(nullptr));
        QCOMPARE(loader.call("setLEDState", {AirStandin::newUint32(1), AirStandin::newUint32(1)}),
                 FREObject(nullptr));
        QCOMPARE(loader.call("stopService"), FREObject(nullptr));
        QCOMPARE(loader.call("startService"), FREObject(nullptr));
        bool supported = false;
        QVERIFY(AirStandin::boolOf(loader.call("isSupported"), &supported) && supported);
        QCOMPARE(AirStandin::eventCount(), before);

        // Finalizing finds nothing to stop.
        loader.finalizeContext();
        QCOMPARE(linesWith("Stopping main thread... "), 0);
        QCOMPARE(vpieOpenCount(5), 0u);
        QCOMPARE(linesWith("Creating PI Engineering device handler "), 0);
    }

    void laterInitializationStartsTheService()
    {
        AirStandin::reset();
        QVERIFY(loader.initializeContext());
        loader.call("startService");
        QVERIFY(AirStandin::waitForEvent("StatusEvent", "Status=XK_CONNECTED_80", 5000) >= 0);
        QCOMPARE(errorLines(), 0);
    }
};

QTEST_GUILESS_MAIN(ThreadCreationFails)
#include "tst_extension_thread_failure.moc"
