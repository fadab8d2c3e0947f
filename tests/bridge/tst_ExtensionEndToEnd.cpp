// The extension as the AIR runtime sees it: loaded from the built library by
// the runtime stand-in, in a host that already has its Qt application object,
// with a virtual MV-80 keypad behind the HID library.
#include "ExtensionTestSupport.h"
#include "ExtensionUnderTest.h"
#include "LogLine.h"
#include "SentReports.h"

#include "standins/air/AirStandin.h"
#include "standins/piehid/VirtualPieHid.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace ExtensionTest;

namespace {

// The handle under which the virtual keypad is attached, including after it was unplugged, and by
// which its sent reports, open state and close count are looked up.
const uint32_t keypadHandle = 7;

// The events of the given code after position `from`, as "code:level".
QStringList eventsOf(const std::string& code, std::size_t from)
{
    QStringList found;
    const std::vector<AirStandin::StatusEvent> all = AirStandin::events();
    // The event at the start position itself is included: unpluggedKeypadIsFoundAgain passes the
    // position of the disconnect and expects it as the first entry. Only the level text is
    // collected.
    for (std::size_t i = from; i < all.size(); ++i)
        if (all[i].code == code)
            found << QString::fromStdString(all[i].level);
    return found;
}

// Arguments written as "u:5" (number), "b:1" (truth value), "t" (text) or
// "x" (an object that converts to nothing).
std::vector<FREObject> argumentsFrom(const QString& description)
{
    std::vector<FREObject> arguments;
    // Empty parts are skipped because an empty item would match none of the prefixes below and
    // become a foreign object.
    const QStringList items = description.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // "u:300 u:2" becomes two number objects, 300 and 2. The text item holds "7", which looks like
    // a number, so the rows using it show that the object's type counts and not whether its text
    // could be read as one.
    for (const QString& item : items) {
        if (item.startsWith(QLatin1String("u:")))
            arguments.push_back(AirStandin::newUint32(item.mid(2).toUInt()));
        else if (item.startsWith(QLatin1String("b:")))
            arguments.push_back(AirStandin::newBool(item.mid(2) == QLatin1String("1")));
        else if (item == QLatin1String("t"))
            arguments.push_back(AirStandin::newText("7"));
        else
            arguments.push_back(AirStandin::newForeign());
    }
    return arguments;
}

} // namespace

class ExtensionEndToEndTest : public QObject, ExtensionUnderTest::Fixture
{
    Q_OBJECT

private:
    // Noted before the library is loaded, for comparison afterwards.
    QCoreApplication* hostApplication = nullptr;

    bool lastReportIs(const QByteArray& head)
    {
        // Meant for polling: before the first report has been sent the list is empty and the
        // answer is false.
        const QList<QByteArray> heads = SentReports::heads(keypadHandle);
        return !heads.isEmpty() && heads.last() == head;
    }

private slots:
    // The data folder must be redirected before logFilePath is first called, or the stale file
    // would be written to the user's real data folder and the extension's log would go there too.
    void initTestCase()
    {
        // QStandardPaths reads XDG_DATA_HOME when the extension asks for its data folder.
        QVERIFY(ExtensionUnderTest::useDataHome(dataHome));
        // A log file left from an earlier run is emptied by the start.
        QVERIFY(QDir().mkpath(QFileInfo(logFilePath()).path()));
        QFile stale(logFilePath());
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("stale line\r\n");
        stale.close();

        AirStandin::reset();
        vpieReset();
        hostApplication = QCoreApplication::instance();
        QVERIFY(hostApplication);

        // The extension data output is the runtime's: the initializer leaves
        // it alone, so what the runtime put there is still there.
        static char runtimesExtensionData = 0;
        // Only the address matters here. It is a unique value that the comparison below can
        // recognise, and being static it stays valid after this function returns.
        loader.seedExtensionData(&runtimesExtensionData);
        MERVAK_LOAD_EXTENSION(loader);
        QCOMPARE(loader.extensionDataAfterInitializer(),
                 static_cast<void*>(&runtimesExtensionData));
        // Initialising the context is what starts the main thread and writes the banner; loading
        // alone does not, as finalizerThenContextFinalizer shows by counting from after the load.
        QVERIFY(loader.initializeContext("first"));
    }

    void cleanupTestCase()
    {
        // After a complete run the last test has already unloaded the library. This branch serves
        // runs that ended early, and takes the library down in order: context, extension, library.
        if (loader.isLoaded()) {
            loader.finalizeContext();
            loader.finalizeExtension();
            loader.unload();
        }
    }

    void functionTable()
    {
        QCOMPARE(loader.reportedFunctionCount(), 9u);
        // The order is compared as well as the names, so a new function at any place but the one
        // listed here fails the test.
        const std::vector<std::string> expected = {"getVersion",
                                                   "startService",
                                                   "stopService",
                                                   "turnOffRowsOfBacklights",
                                                   "setBacklightIntensity",
                                                   "setKeyLEDState",
                                                   "setLEDState",
                                                   "setAllKeyLEDState",
                                                   "isSupported"};
        QCOMPARE(loader.functionNames(), expected);
    }

    void queries()
    {
        // The second round shows that a call does not use up or change the answer of the next.
        for (int call = 0; call < 2; ++call) {
            bool supported = false;
            QVERIFY(AirStandin::boolOf(loader.call("isSupported"), &supported));
            QVERIFY(supported);
            const FREObject versionObject = loader.call("getVersion");
            std::string version;
            uint32_t length = 0;
            QVERIFY(AirStandin::textOf(versionObject, &version));
            QCOMPARE(version, std::string("1.0.1b"));
            // The length handed to the runtime counts the terminating NUL.
            QVERIFY(AirStandin::utf8LengthOf(versionObject, &length));
            // "1.0.1b" has six characters, and the NUL makes seven.
            QCOMPARE(length, 7u);
        }

        // A runtime that cannot make the result object gets the null object.
        AirStandin::failObjectCreation(FRE_INSUFFICIENT_MEMORY);
        QCOMPARE(loader.call("isSupported"), FREObject(nullptr));
        QCOMPARE(loader.call("getVersion"), FREObject(nullptr));
        // The failure stays in force until it is lifted, and secondContextReplacesTheFirst needs
        // isSupported to return a real object again.
        AirStandin::failObjectCreation(FRE_OK);
    }

    void hostApplicationIsKept()
    {
#if defined(_WIN32)
        QSKIP("MervakANE.dll has Qt linked in: a host's Qt is not the extension's");
#endif
        // The extension shares the host's Qt here, and a process may have just one application
        // object, so the extension has to use the existing one. The names checked next are those
        // it set on that object.
        QCOMPARE(QCoreApplication::instance(), hostApplication);
        QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("Quorvel"));
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("MervakANE"));
    }

    void bannerGoesToApplicationAndLogFile()
    {
        QList<FREContext> contexts;
        // Reading from position 0 and comparing for equality means nothing else may have been
        // logged since the load, so this test must stay ahead of startServiceConnectsTheKeypad,
        // which adds lines.
        const QStringList lines = logEventLines(0, &contexts);
        QCOMPARE(messagesOf(lines), bannerMessages());
        for (const QString& line : lines)
            QVERIFY2(line.startsWith(QLatin1String("INFO  ")), qPrintable(line));
        // Each line must have gone to the current context; the list of contexts runs parallel to
        // the lines.
        for (FREContext context : contexts)
            QCOMPARE(context, loader.context());

        // The same lines, and only they, in the file, each ended by CR LF.
        QCOMPARE(logFileContents(),
                 (lines.join(QLatin1String("\r\n")) + QLatin1String("\r\n")).toUtf8());
    }

    void startServiceConnectsTheKeypad()
    {
        // The keypad is attached before the service starts, so that it is there when the service
        // first looks for one.
        QCOMPARE(vpieAttach(VPIE_PRODUCT_MV80, VPIE_SELECTOR_KEYPAD, keypadHandle), 0);
        // Taken before the call, because the service works on another thread and its events may
        // arrive before the call has returned.
        const std::size_t from = AirStandin::eventCount();

        QCOMPARE(loader.call("startService"), FREObject(nullptr));
        // The request is logged before the function returns.
        QCOMPARE(messagesOf(logEventLines(from)).value(0),
                 QStringLiteral("Starting Mervak service... "));

        QVERIFY(AirStandin::waitForEvent("StatusEvent", "Status=XK_CONNECTED_80", 5000, from) >= 0);
        QVERIFY(vpieIsOpen(keypadHandle));
        // Compared without waiting: the reports that reset the lights must already be out when the
        // connected event arrives.
        QCOMPARE(SentReports::heads(keypadHandle), SentReports::lightsReset());
    }

    void keyPressesReachTheApplication()
    {
        const std::size_t from = AirStandin::eventCount();
        uint8_t report[VPIE_INPUT_REPORT_LENGTH] = {};
        // Keys count from 0, so 79 is the last of the 80 keys and also covers the upper end of the
        // report.
        const int keys[] = {79};
        uint32_t length = vpieBuildKeyReport(VPIE_PRODUCT_MV80, keys, 1, report, sizeof report);
        QVERIFY(length > 0);
        QCOMPARE(vpieQueueReport(keypadHandle, report, length), 0);
        const long down = AirStandin::waitForEvent("KeyDownEvent", "KeyIndex=79", 5000, from);
        QVERIFY(down >= 0);

        // A report describes all keys at once, so one with no key pressed is what releases key 79.
        // The search for the release starts at the press, which rules out an earlier event.
        length = vpieBuildKeyReport(VPIE_PRODUCT_MV80, nullptr, 0, report, sizeof report);
        QCOMPARE(vpieQueueReport(keypadHandle, report, length), 0);
        QVERIFY(AirStandin::waitForEvent("KeyUpEvent", "KeyIndex=79", 5000, std::size_t(down)) >=
                0);
    }

    // Each row gives a function, its arguments in the notation of argumentsFrom, and the exact
    // reports the keypad must receive. Rows expecting none cover calls that must be dropped whole:
    // too few arguments, or one of the wrong type. No expected report may equal the closing report
    // that lightFunctions waits for, or that wait could end too early.
    void lightFunctions_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QList<QByteArray>>("reports");

        const QList<QByteArray> none;
        // The first argument picks the LED: 1 gives index 7 here and 0 gives index 6 in the next
        // row. The second argument is passed on as the state.
        QTest::newRow("setLEDState")
            << "setLEDState"
            << "u:1 u:1" << QList<QByteArray>{SentReports::head(179, 7, 1)};
        QTest::newRow("setLEDState, extra argument ignored")
            << "setLEDState"
            << "u:0 u:1 x" << QList<QByteArray>{SentReports::head(179, 6, 1)};
        QTest::newRow("setLEDState, too few") << "setLEDState"
                                              << "u:1" << none;
        QTest::newRow("setLEDState, second not a number") << "setLEDState"
                                                          << "u:1 t" << none;

        // The first two arguments select the banks, the third is the key and the fourth the state.
        // The second bank lies 80 higher, so key 5 in both banks gives 5 and 85.
        QTest::newRow("setKeyLEDState")
            << "setKeyLEDState"
            << "u:1 u:1 u:5 u:1"
            << QList<QByteArray>{SentReports::head(181, 5, 1), SentReports::head(181, 85, 1)};
        // Only bank 2 is selected, so the index is 300 + 80 = 380. One byte holds the remainder
        // after 256, which is 124, the 44 + 80 written in this row.
        QTest::newRow("setKeyLEDState, fifth ignored, whole key index passed")
            << "setKeyLEDState"
            << "u:0 u:1 u:300 u:2 u:9" << QList<QByteArray>{SentReports::head(181, 44 + 80, 2)};
        QTest::newRow("setKeyLEDState, too few") << "setKeyLEDState"
                                                 << "u:1 u:1 u:5" << none;
        QTest::newRow("setKeyLEDState, last not a number") << "setKeyLEDState"
                                                           << "u:1 u:1 u:5 b:1" << none;

        // Lighting a whole bank takes one report per key, in ascending order: indexes 80 to 159,
        // each with state 2.
        QList<QByteArray> bank2;
        for (int key = 0; key < 80; ++key)
            bank2 << SentReports::head(181, 80 + key, 2);
        QTest::newRow("setAllKeyLEDState") << "setAllKeyLEDState"
                                           << "u:0 u:1 u:2" << bank2;
        // With state 0 the expectation is one report for each bank instead of one for each key,
        // and both banks are named although the second argument is 0.
        QTest::newRow("setAllKeyLEDState, off")
            << "setAllKeyLEDState"
            << "u:1 u:0 u:0"
            << QList<QByteArray>{SentReports::head(182, 0), SentReports::head(182, 1)};
        QTest::newRow("setAllKeyLEDState, too few") << "setAllKeyLEDState"
                                                    << "u:1 u:1" << none;
        QTest::newRow("setAllKeyLEDState, first not a number") << "setAllKeyLEDState"
                                                               << "x u:1 u:1" << none;

        // Both limits of a byte in one row: 256 wraps to 0, while 255 arrives unchanged.
        QTest::newRow("setBacklightIntensity")
            << "setBacklightIntensity"
            << "u:256 u:255" << QList<QByteArray>{SentReports::head(187, 0, 255)};
        QTest::newRow("setBacklightIntensity, too few") << "setBacklightIntensity"
                                                        << "u:9" << none;
        QTest::newRow("setBacklightIntensity, first not a number") << "setBacklightIntensity"
                                                                   << "b:1 u:9" << none;

        // The banks are numbered 0 and 1 in the report, and a true argument turns its bank off.
        QTest::newRow("turnOffRowsOfBacklights, bank 1")
            << "turnOffRowsOfBacklights"
            << "b:1 b:0" << QList<QByteArray>{SentReports::head(182, 0)};
        QTest::newRow("turnOffRowsOfBacklights, bank 2")
            << "turnOffRowsOfBacklights"
            << "b:0 b:1" << QList<QByteArray>{SentReports::head(182, 1)};
        QTest::newRow("turnOffRowsOfBacklights, too few") << "turnOffRowsOfBacklights"
                                                          << "b:1" << none;
        // This function takes truth values, so a number is refused even when it is 1, just as the
        // intensity row above refuses a truth value where a number belongs.
        QTest::newRow("turnOffRowsOfBacklights, second not a truth value")
            << "turnOffRowsOfBacklights"
            << "b:1 u:1" << none;
    }

    void lightFunctions()
    {
        QFETCH(QString, function);
        QFETCH(QString, arguments);
        QFETCH(QList<QByteArray>, reports);

        vpieClearSent(keypadHandle);
        const std::size_t eventsBefore = AirStandin::eventCount();
        // The result is the null object for accepted and refused calls alike, so only the reports
        // tell them apart.
        QCOMPARE(loader.call(function.toStdString(), argumentsFrom(arguments)), FREObject(nullptr));
        // The light functions write no log line of their own.
        QCOMPARE(AirStandin::eventCount(), eventsBefore);

        // Requests are carried out in the order posted: once this one's report
        // is out, everything the call above posted has been sent too.
        const QByteArray sentinel = SentReports::head(179, 6, 2);
        QCOMPARE(loader.call("setLEDState", argumentsFrom("u:0 u:2")), FREObject(nullptr));
        QTRY_VERIFY_WITH_TIMEOUT(lastReportIs(sentinel), 5000);
        // The full list is compared, so a surplus, missing or reordered report fails, and a
        // refused call must leave the closing report alone.
        QCOMPARE(SentReports::heads(keypadHandle), reports + QList<QByteArray>{sentinel});
    }

    void foreignContextIsRefused()
    {
        const FREContext foreign = loader.foreignContext();
        // The arguments are all of a kind the functions accept from the served context, so a
        // refusal here can only be due to the context.
        const std::vector<std::pair<std::string, QString>> calls = {
            {"getVersion", ""},
            {"isSupported", ""},
            {"startService", ""},
            {"stopService", ""},
            {"setLEDState", "u:1 u:1"},
            {"setKeyLEDState", "u:1 u:1 u:5 u:1"},
            {"setAllKeyLEDState", "u:1 u:1 u:1"},
            {"setBacklightIntensity", "u:1 u:1"},
            {"turnOffRowsOfBacklights", "b:1 b:1"},
        };
        vpieClearSent(keypadHandle);
        const std::size_t eventsBefore = AirStandin::eventCount();
        for (const auto& call : calls) {
            // Null, not false: nothing answers a context the extension does not serve.
            QCOMPARE(loader.callWithContext(foreign, call.first, argumentsFrom(call.second)),
                     FREObject(nullptr));
        }
        // Finalizing the foreign context must not stop the service either; the request below is
        // answered only if the worker thread is still running.
        loader.finalizeContext(foreign);
        QCOMPARE(AirStandin::eventCount(), eventsBefore);

        // Nothing was posted, and the service still runs.
        const QByteArray sentinel = SentReports::head(179, 6, 2);
        loader.call("setLEDState", argumentsFrom("u:0 u:2"));
        QTRY_VERIFY_WITH_TIMEOUT(lastReportIs(sentinel), 5000);
        QCOMPARE(SentReports::heads(keypadHandle), QList<QByteArray>{sentinel});
        QVERIFY(vpieIsOpen(keypadHandle));
    }

    void secondContextReplacesTheFirst()
    {
        // A context initialised while the service runs with an open keypad.
        QVERIFY(vpieIsOpen(keypadHandle));
        // Kept now because the loader's current context changes with the initialisation below.
        const FREContext firstContext = loader.context();
        // One worker thread ends and another begins, so the count should be the same afterwards.
        const int threadsBefore = threadCount();
        const std::size_t from = AirStandin::eventCount();

        QVERIFY(loader.initializeContext("second"));
        QCOMPARE(loader.reportedFunctionCount(), 9u);
        QCOMPARE(loader.functionNames().front(), std::string("getVersion"));
        QCOMPARE(loader.functionNames().back(), std::string("isSupported"));

        // The first service was stopped, its keypad closed, with its last lines
        // to its own context, and exactly one new banner followed: no line is
        // written twice, and no worker thread is left behind.
        QVERIFY(!vpieIsOpen(keypadHandle));
        QList<FREContext> contexts;
        const QStringList lines = logEventLines(from, &contexts);
        // Two closing lines and four banner lines make six in all, and the order is fixed: the old
        // service finishes before the new one speaks.
        const QStringList teardown = {"Stopping main thread... ", "Closing Mervak device... "};
        QCOMPARE(messagesOf(lines), teardown + bannerMessages());
        QCOMPARE(contexts.first(), firstContext);
        QCOMPARE(contexts.last(), loader.context());
        QCOMPARE(threadCount(), threadsBefore);

        // The file was emptied and holds only the new start.
        QCOMPARE(logFileContents(),
                 (lines.mid(teardown.size()).join(QLatin1String("\r\n")) + QLatin1String("\r\n"))
                     .toUtf8());
        // Only the latest context is served.
        QVERIFY(loader.call("isSupported"));
        if (firstContext != loader.context())
            QCOMPARE(loader.callWithContext(firstContext, "isSupported"), FREObject(nullptr));

        // The new service finds the keypad again.
        loader.call("startService");
        // The connected event of the first service lies before this start position and cannot be
        // mistaken for the new one.
        QVERIFY(AirStandin::waitForEvent("StatusEvent", "Status=XK_CONNECTED_80", 5000, from) >= 0);
    }

    void unpluggedKeypadIsFoundAgain()
    {
        // The search begins before the unplugging, and the event found is copied into lost because
        // its time is needed below.
        const std::size_t from = AirStandin::eventCount();
        QCOMPARE(vpieUnplug(keypadHandle), 0);
        AirStandin::StatusEvent lost;
        const long lostAt = AirStandin::waitForEvent(
            [](const AirStandin::StatusEvent& e) {
                return e.code == "StatusEvent" && e.level == "Status=XK_DISCONNECTED";
            },
            5000, from, &lost);
        QVERIFY(lostAt >= 0);
        // The keypad is back at once, so the time measured is how long the service waits before
        // trying again, not how long the keypad was away.
        QCOMPARE(vpieAttach(VPIE_PRODUCT_MV80, VPIE_SELECTOR_KEYPAD, keypadHandle), 0);

        // The next attempt comes 5 s after the loss.
        AirStandin::StatusEvent found;
        QVERIFY(AirStandin::waitForEvent(
                    [](const AirStandin::StatusEvent& e) {
                        return e.code == "StatusEvent" && e.level == "Status=XK_CONNECTED_80";
                    },
                    8000, std::size_t(lostAt), &found) >= 0);
        const double waited = found.millisecondsSinceReset - lost.millisecondsSinceReset;
        // The window allows 300 ms below the nominal 5 s and up to 2 s above. The 8 s limit of the
        // wait is wider, so a slightly late reconnection fails here with its measured time as the
        // message.
        QVERIFY2(waited >= 4700 && waited < 7000, qPrintable(QString::number(waited)));
        // Exactly one loss and one connection: neither may be reported twice while the service
        // waits.
        QCOMPARE(eventsOf("StatusEvent", std::size_t(lostAt)),
                 QStringList({"Status=XK_DISCONNECTED", "Status=XK_CONNECTED_80"}));
    }

    void stopServiceClosesTheKeypad()
    {
        vpieClearSent(keypadHandle);
        // The count is compared as a difference, since replacing the context has already closed
        // this keypad once.
        const uint32_t closesBefore = vpieCloseCount(keypadHandle);
        const std::size_t from = AirStandin::eventCount();

        QCOMPARE(loader.call("stopService"), FREObject(nullptr));
        QCOMPARE(messagesOf(logEventLines(from)).value(0),
                 QStringLiteral("Stopping Mervak service... "));
        QVERIFY(waitForLogMessage(QStringLiteral("Closing Mervak device... "), 5000, from) >= 0);
        // The log line announces the closing, which may still be under way on the worker thread,
        // so the count is polled.
        QTRY_COMPARE_WITH_TIMEOUT(vpieCloseCount(keypadHandle), closesBefore + 1, 5000);
        QCOMPARE(SentReports::heads(keypadHandle), SentReports::lightsReset());
        // A stop that was asked for is not reported as a lost keypad.
        QVERIFY(eventsOf("StatusEvent", from).isEmpty());
    }

    void contextFinalizerThenFinalizer()
    {
        std::size_t from = AirStandin::eventCount();
        loader.finalizeContext();
        // Read without waiting, so the finalizer must have stopped the thread before returning.
        // There is no line about closing the keypad, in contrast to secondContextReplacesTheFirst,
        // because stopService closed it before.
        QCOMPARE(messagesOf(logEventLines(from)), QStringList{"Stopping main thread... "});
        const QByteArray file = logFileContents();
        QVERIFY(file.endsWith("Stopping main thread... \r\n"));

        // The extension's own finalizer finds nothing left and writes nothing.
        from = AirStandin::eventCount();
        // Called twice to show that repeating it does no harm; events and file must stay exactly
        // as the context finalizer left them.
        loader.finalizeExtension();
        loader.finalizeExtension();
        QCOMPARE(AirStandin::eventCount(), from);
        QCOMPARE(logFileContents(), file);

        // Without a service the service and light functions do nothing, not
        // even log: no thread is left to do anything.
        QCOMPARE(loader.call("startService"), FREObject(nullptr));
        QCOMPARE(loader.call("stopService"), FREObject(nullptr));
        QCOMPARE(loader.call("setLEDState", argumentsFrom("u:1 u:1")), FREObject(nullptr));
        QCOMPARE(AirStandin::eventCount(), from);
        QCOMPARE(logFileContents(), file);
        loader.unload();
    }

    void finalizerThenContextFinalizer()
    {
        // A runtime that loads the extension again starts it afresh.
        if (loader.isLoaded())
            loader.unload();
        // The same shutdown as in the test before, but with the finalizers in the opposite order,
        // which needs a freshly loaded library.
        MERVAK_LOAD_EXTENSION(loader);
        std::size_t from = AirStandin::eventCount();
        QVERIFY(loader.initializeContext("again"));
        QCOMPARE(messagesOf(logEventLines(from)), bannerMessages());
        // Four line ends are the four banner lines, so the file was emptied of the previous run's
        // text.
        QCOMPARE(logFileContents().count("\r\n"), 4);

        from = AirStandin::eventCount();
        // This time the extension's finalizer stops the running service and writes the line, and
        // the context finalizer after it finds nothing to do.
        loader.finalizeExtension();
        QCOMPARE(messagesOf(logEventLines(from)), QStringList{"Stopping main thread... "});
        from = AirStandin::eventCount();
        loader.finalizeContext();
        QCOMPARE(AirStandin::eventCount(), from);
        loader.unload();
    }

    // The exit sequence an application runs: lights, stopService and at once
    // both finalizers. Every request made before them is carried out, in
    // order, before the finalizer returns: the keypad is left with its lights
    // reset, then closed, and a key let go meanwhile is reported. The keypad
    // is slow, so the requests are still queued when the finalizers come.
    void exitSequenceCarriesOutEveryRequest()
    {
        if (loader.isLoaded()) {
            loader.finalizeContext();
            loader.finalizeExtension();
            loader.unload();
        }
        vpieAttach(VPIE_PRODUCT_MV80, VPIE_SELECTOR_KEYPAD,
                   keypadHandle); // attached already after the others
        MERVAK_LOAD_EXTENSION(loader);
        std::size_t from = AirStandin::eventCount();
        QVERIFY(loader.initializeContext("exit"));
        vpieClearSent(keypadHandle);
        QCOMPARE(loader.call("startService"), FREObject(nullptr));
        QVERIFY(AirStandin::waitForEvent("StatusEvent", "Status=XK_CONNECTED_80", 5000, from) >= 0);
        QTRY_COMPARE_WITH_TIMEOUT(SentReports::heads(keypadHandle).size(), 6, 5000);
        vpieClearSent(keypadHandle);
        const uint32_t closesBefore = vpieCloseCount(keypadHandle);
        vpieSetSendDelay(100);

        uint8_t report[VPIE_INPUT_REPORT_LENGTH] = {};
        const int key = 5;
        QVERIFY(vpieBuildKeyReport(VPIE_PRODUCT_MV80, &key, 1, report, sizeof report) > 0);
        QCOMPARE(vpieQueueReport(keypadHandle, report, VPIE_INPUT_REPORT_LENGTH), 0);
        QVERIFY(AirStandin::waitForEvent("KeyDownEvent", "KeyIndex=5", 5000) >= 0);

        from = AirStandin::eventCount();
        loader.call("setKeyLEDState", argumentsFrom("u:1 u:1 u:5 u:1"));
        // The worker is busy with the key's second report while the rest comes in.
        QTRY_VERIFY_WITH_TIMEOUT(vpieSentCount(keypadHandle) >= 1, 5000);
        // The key is let go while the stop waits to close the keypad, once the
        // last report of the light reset is out.
        std::thread releaser([] {
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (vpieSentCount(keypadHandle) < 9 && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            uint8_t released[VPIE_INPUT_REPORT_LENGTH] = {};
            vpieBuildKeyReport(VPIE_PRODUCT_MV80, nullptr, 0, released, sizeof released);
            vpieQueueReport(keypadHandle, released, VPIE_INPUT_REPORT_LENGTH);
        });
        loader.call("setLEDState", argumentsFrom("u:0 u:1"));
        loader.call("stopService");
        loader.finalizeContext();
        loader.finalizeExtension();
        releaser.join();
        const QList<QByteArray> sent = SentReports::heads(keypadHandle);
        const bool open = vpieIsOpen(keypadHandle);
        const uint32_t closes = vpieCloseCount(keypadHandle);
        const QStringList messages = messagesOf(logEventLines(from));
        vpieSetSendDelay(0);

        QCOMPARE(sent,
                 QList<QByteArray>({SentReports::head(181, 5, 1), SentReports::head(181, 85, 1),
                                    SentReports::head(179, 6, 1)}) +
                     SentReports::lightsReset());
        QVERIFY(!open);
        QCOMPARE(closes, closesBefore + 1);
        QCOMPARE(messages, QStringList({"Stopping Mervak service... ", "Stopping main thread... ",
                                        "Stopping and deleting keypad service ",
                                        "Closing Mervak device... "}));
        // The key released before the keypad was closed reaches the
        // application; the stop sends no status event.
        QCOMPARE(eventsOf("KeyUpEvent", from), QStringList{"KeyIndex=5"});
        QCOMPARE(AirStandin::eventCount(), from + std::size_t(messages.size()) + 1);
        loader.unload();
    }
};

// This main creates a QCoreApplication before the tests run, which is the host's application
// object that initTestCase requires.
QTEST_GUILESS_MAIN(ExtensionEndToEndTest)
#include "tst_ExtensionEndToEnd.moc"
