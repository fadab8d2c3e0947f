// The loader drives an extension library as the runtime does, and the
// extension reaches this process's FRE functions (this program never calls
// them itself).
#include "standins/air/AirStandin.h"

#include <QtTest>

using namespace AirStandin;

class ExtensionLoaderTest : public QObject
{
    Q_OBJECT

private slots:
    // Starts the event record at 0; the positions checked below depend on it.
    void init() { reset(); }

    void drivesAnExtensionThroughItsLife()
    {
        ExtensionLoader loader;
        QVERIFY2(loader.load(TEST_EXTENSION_PATH), loader.errorText().c_str());
        QVERIFY(loader.isLoaded());
        QVERIFY(loader.extensionDataAfterInitializer());
        // Loading runs the extension's initializer, which sends no event, so the first one
        // recorded is the context's.
        QCOMPARE(eventCount(), std::size_t(0));

        QCOMPARE(loader.initializeContext("keypad"), loader.context());
        QCOMPARE(loader.reportedFunctionCount(), 3u);
        QCOMPARE(loader.functionNames(),
                 (std::vector<std::string>{"truth", "announce", "version"}));
        QVERIFY(loader.hasFunction("announce"));
        QVERIFY(!loader.hasFunction("missing"));
        StatusEvent event;
        // A timeout of 0 is enough because the extension dispatches from within its context
        // initializer, which has run by now.
        QCOMPARE(waitForEvent([](const StatusEvent& e) { return e.code == "ContextInitialized"; },
                              0, 0, &event),
                 0L);
        QCOMPARE(event.level, std::string("keypad"));
        QCOMPARE(event.context, loader.context());

        bool truth = false;
        QVERIFY(boolOf(loader.call("truth"), &truth));
        QVERIFY(truth);
        std::string text;
        uint32_t length = 0;
        FREObject version = loader.call("version");
        QVERIFY(textOf(version, &text));
        QVERIFY(utf8LengthOf(version, &length));
        QCOMPARE(text, std::string("9.9"));
        // Three characters and the NUL that the extension counts in.
        QCOMPARE(length, 4u);
        // An unknown name gives null and no event, so "Announced" still comes at position 1.
        QCOMPARE(loader.call("missing"), FREObject(nullptr));

        // The foreign object only raises the argument count; the extension reads the first one.
        loader.call("announce", {newUint32(42), newForeign()});
        QCOMPARE(waitForEvent("Announced", "n=42&argc=2", 0), 1L);
        QCOMPARE(events()[1].context, loader.context());
        // The extension answers on the context it is called with, so this event, at position 2,
        // carries the foreign context and not the loader's own.
        loader.callWithContext(loader.foreignContext(), "announce", {newUint32(7)});
        QCOMPARE(events().at(2).context, loader.foreignContext());
        QVERIFY(loader.foreignContext() != loader.context());

        // The life ends in order: context, extension, library. The first two steps each run
        // extension code that adds an event, at positions 3 and 4, so the library must still be
        // loaded for them.
        loader.finalizeContext();
        QCOMPARE(waitForEvent("ContextFinalized", "", 0), 3L);
        QCOMPARE(events()[3].context, loader.context());
        loader.finalizeExtension();
        // "data=ok" means that the pointer set by the initializer was handed back to the
        // finalizer.
        QCOMPARE(waitForEvent("ExtensionFinalized", "data=ok", 0), 4L);
        loader.unload();
        QVERIFY(!loader.isLoaded());
        QVERIFY(!loader.hasFunction("truth"));
    }

    void refusesLibrariesItCannotUse_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("missing file") << QStringLiteral("/nonexistent/libNothing.so");
        // A library that can be opened but lacks the extension's functions must fail in the same
        // way as a missing file.
        QTest::newRow("no entry points") << QStringLiteral(LIBRARY_WITHOUT_ENTRY_POINTS);
    }
    void refusesLibrariesItCannotUse()
    {
        QFETCH(QString, path);
        ExtensionLoader loader;
        QVERIFY(!loader.load(path.toStdString()));
        QVERIFY(!loader.errorText().empty());
        QVERIFY(!loader.isLoaded());
        // After a failed load the other calls still return, with null results, so a caller may go
        // on without a check of its own.
        QCOMPARE(loader.initializeContext(), FREContext(nullptr));
        QCOMPARE(loader.call("truth"), FREObject(nullptr));
    }

    void loadsOneExtensionAtATime()
    {
        ExtensionLoader loader;
        QVERIFY(loader.load(TEST_EXTENSION_PATH));
        // The second load is refused even for the same path, and the first library stays usable.
        QVERIFY(!loader.load(TEST_EXTENSION_PATH));
        QVERIFY(loader.isLoaded());
    }
};

QTEST_APPLESS_MAIN(ExtensionLoaderTest)
#include "tst_ExtensionLoader.moc"
