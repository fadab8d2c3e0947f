// The loaded extension when the AIR runtime refuses: conversions, result
// objects, status events; and when its log folder cannot be made. Nothing
// crashes, refused calls post nothing, a refused event is logged once and
// not retried, and the other log destinations keep every line.
#include "ExtensionUnderTest.h"
#include "LogEvents.h"
#include "StderrCapture.h"

#include "standins/air/AirStandin.h"
#include "standins/piehid/VirtualPieHid.h"

#include <QtTest>

#include <cerrno>

namespace {

constexpr uint32_t Handle = 60;

QString logFilePath(const QString& dataHome)
{
#if defined(_WIN32)
    // Windows keeps the per-user (local) data folder in the user's profile;
    // XDG_DATA_HOME plays no part there.
    Q_UNUSED(dataHome)
    const QString local = QDir::fromNativeSeparators(qEnvironmentVariable("LOCALAPPDATA"));
    return QDir(local).filePath(QStringLiteral("Quorvel/MervakANE/MervakANE_Log.txt"));
#else
    return QDir(dataHome).filePath(QStringLiteral("Quorvel/MervakANE/MervakANE_Log.txt"));
#endif
}

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

size_t logEventCount()
{
    return LogEvents::lines(AirStandin::events()).size();
}

// An MV-80's report with this key down, or with every key up for -1.
QByteArray keyReport(int key)
{
    QByteArray report(VPIE_INPUT_REPORT_LENGTH, '\0');
    vpieBuildKeyReport(VPIE_PRODUCT_MV80, &key, key >= 0 ? 1 : 0,
                       reinterpret_cast<uint8_t*>(report.data()), uint32_t(report.size()));
    return report;
}

} // namespace

class ExtensionFaults : public QObject, ExtensionUnderTest::Fixture
{
    Q_OBJECT

private slots:
    void initTestCase() { MERVAK_SET_UP_EXTENSION(); }

    void runtimeRefuses()
    {
        QVERIFY(ExtensionUnderTest::startWithMv80(loader, Handle));
        QTRY_COMPARE(vpieSentCount(Handle), 6u); // the lights reset on connection
        vpieClearSent(Handle);

        // Refused conversions: nothing is posted.
        AirStandin::failConversion(FRE_TYPE_MISMATCH);
        const FREObject one = AirStandin::newUint32(1);
        const FREObject yes = AirStandin::newBool(true);
        QCOMPARE(loader.call("setLEDState", {one, one}), FREObject(nullptr));
        QCOMPARE(loader.call("setKeyLEDState", {one, one, one, one}), FREObject(nullptr));
        QCOMPARE(loader.call("setAllKeyLEDState", {one, one, one}), FREObject(nullptr));
        QCOMPARE(loader.call("setBacklightIntensity", {one, one}), FREObject(nullptr));
        QCOMPARE(loader.call("turnOffRowsOfBacklights", {yes, yes}), FREObject(nullptr));
        AirStandin::failConversion(FRE_OK);

        // Refused result objects: the two queries answer null and log nothing.
        const size_t logEventsBefore = logEventCount();
        AirStandin::failObjectCreation(FRE_INSUFFICIENT_MEMORY);
        QCOMPARE(loader.call("isSupported"), FREObject(nullptr));
        QCOMPARE(loader.call("getVersion"), FREObject(nullptr));
        AirStandin::failObjectCreation(FRE_OK);
        QVERIFY(loader.call("isSupported") != nullptr);
        QCOMPARE(logEventCount(), logEventsBefore);

        // A request after them arrives alone: the refused ones posted nothing.
        QCOMPARE(loader.call("setLEDState", {one, one}), FREObject(nullptr));
        QTRY_COMPARE(vpieSentCount(Handle), 1u);
        uint8_t sent[VPIE_MAX_REPORT_LENGTH];
        QVERIFY(vpieSentReport(Handle, 0, sent, sizeof sent) >= 4);
        QCOMPARE(int(sent[1]), 179); // indicator LED 7 on
        QCOMPARE(int(sent[2]), 7);
        QCOMPARE(int(sent[3]), 1);

        // Refused events: the key event and the log line about it are both
        // refused; the line is in the log file, and nothing is tried again.
        AirStandin::failDispatch(FRE_ILLEGAL_STATE);
        const QByteArray report = keyReport(3);
        QCOMPARE(vpieQueueReport(Handle, reinterpret_cast<const uint8_t*>(report.constData()),
                                 uint32_t(report.size())),
                 0);
        const QByteArray refusal = " Error calling FREDispatchStatusEventAsync: 5 \r\n";
        QTRY_VERIFY(contentsOf(logFilePath(dataHome.path())).contains(refusal));
        QTRY_COMPARE(AirStandin::refusedDispatchCount(), size_t(2));
        AirStandin::failDispatch(FRE_OK);
        // A key event after it goes through: by then anything retried would have come first.
        const size_t before = AirStandin::eventCount();
        const QByteArray release = keyReport(-1);
        QCOMPARE(vpieQueueReport(Handle, reinterpret_cast<const uint8_t*>(release.constData()),
                                 uint32_t(release.size())),
                 0);
        QVERIFY(AirStandin::waitForEvent("KeyUpEvent", "KeyIndex=3", 3000, before) >= 0);
        QCOMPARE(AirStandin::refusedDispatchCount(), size_t(2));
        QCOMPARE(contentsOf(logFilePath(dataHome.path())).count(refusal), 1);
        for (const AirStandin::StatusEvent& event : AirStandin::events())
            QVERIFY(event.code != "KeyDownEvent");

        loader.finalizeContext();
        QCOMPARE(vpieOpenHandleCount(), 0u);
    }

    // A test that failed half-way leaves no service behind for the next one.
    void cleanup() { loader.finalizeContext(); }

    // The per-user data folder lies below a file: the log file cannot be
    // made. The report names it, and the lines still reach the application;
    // a later start with a usable folder writes the file again.
    void logFolderCannotBeMade()
    {
#if defined(_WIN32)
        QSKIP("Windows takes the data folder from the user's profile, which a test cannot move");
#endif
        QTemporaryDir other;
        const QString blocker = other.filePath(QStringLiteral("a-file"));
        {
            QFile file(blocker);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        qputenv("XDG_DATA_HOME", QFile::encodeName(blocker + QStringLiteral("/data")));
        vpieReset();
        AirStandin::reset();

        QByteArray errors;
        {
            StderrCapture capture;
            loader.initializeContext();
            errors = capture.text();
        }
        // A file where a folder should be.
        const QByteArray report =
            "QsLog: could not open log file " +
            QFile::encodeName(logFilePath(blocker + QStringLiteral("/data"))) + ": " +
            qt_error_string(ENOTDIR).toLocal8Bit();
        QVERIFY2(errors.startsWith(report), errors.constData());
        // No line end of its own: what follows is the next line of the debugger output.
        QVERIFY2(errors.mid(report.size()).startsWith("INFO  "), errors.constData());
        QVERIFY(logEventCount() >= 4); // the start banner

        loader.finalizeContext();
        QVERIFY(ExtensionUnderTest::useDataHome(dataHome));
        loader.initializeContext();
        QVERIFY(contentsOf(logFilePath(dataHome.path()))
                    .contains(" Starting Quorvel Mervak Air Native Extension... \r\n"));
        loader.finalizeContext();
    }
};

QTEST_GUILESS_MAIN(ExtensionFaults)
#include "tst_extension_faults.moc"
