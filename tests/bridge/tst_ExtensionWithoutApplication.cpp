// A host without a Qt application object: the extension makes one, with its
// own static arguments, and keeps it across starts.
#include "ExtensionTestSupport.h"
#include "ExtensionUnderTest.h"

#include "standins/air/AirStandin.h"
#include "standins/piehid/VirtualPieHid.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace ExtensionTest;

class ExtensionWithoutApplicationTest : public QObject, ExtensionUnderTest::Fixture
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(!QCoreApplication::instance());
        QVERIFY(ExtensionUnderTest::useDataHome(dataHome));
#if defined(_WIN32)
        // The per-user data folder outlives the test: clear what an earlier run left.
        QFile::remove(logFilePath());
#endif
        AirStandin::reset();
        vpieReset();
    }

    void finalizerBeforeAnyContextDoesNothing()
    {
        MERVAK_LOAD_EXTENSION(loader);
        loader.finalizeExtension();
        QCOMPARE(AirStandin::eventCount(), std::size_t(0));
        QVERIFY(!QCoreApplication::instance());
        QVERIFY(!QFile::exists(logFilePath()));
        loader.unload();
    }

    void startCreatesTheApplicationObject()
    {
        MERVAK_LOAD_EXTENSION(loader);
        QVERIFY(loader.initializeContext());

        // MervakANE.dll has Qt linked in: its application object is not
        // this program's to see.
        QCoreApplication* application = QCoreApplication::instance();
#if !defined(_WIN32)
        QVERIFY(application);
        QCOMPARE(QCoreApplication::arguments(), QStringList{"dummy.exe"});
        QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("Quorvel"));
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("MervakANE"));
#endif

        const QStringList lines = logEventLines();
        QCOMPARE(messagesOf(lines), bannerMessages());
        QCOMPARE(logFileContents(),
                 (lines.join(QLatin1String("\r\n")) + QLatin1String("\r\n")).toUtf8());
        loader.finalizeContext();

        // A later start uses the same application object.
        QVERIFY(loader.initializeContext());
        QCOMPARE(QCoreApplication::instance(), application);
#if !defined(_WIN32)
        QCOMPARE(QCoreApplication::arguments(), QStringList{"dummy.exe"});
#endif
        loader.finalizeExtension();
        loader.unload();
    }
};

QTEST_APPLESS_MAIN(ExtensionWithoutApplicationTest)
#include "tst_ExtensionWithoutApplication.moc"
