// The extension's log set-up and its forwarding of lines to the AIR
// application, built straight into the test over the runtime stand-in.
#include "StderrCapture.h"

#include "bridge/ExtensionState_p.h"
#include "bridge/LogSetup_p.h"
#include "standins/air/AirStandin.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

int contextHandle = 0;
const FREContext someContext = &contextHandle;

} // namespace

class LogSetupTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        AirStandin::reset();
        extensionContext = nullptr;
    }

    // The line goes unchanged after "Message=", to the context the
    // extension was given, as UTF-8.
    void lineGoesToTheApplication_data()
    {
        QTest::addColumn<QString>("line");
        QTest::newRow("ampersand and equals sign") << "INFO  x Status=a&Key=b&c ";
        QTest::newRow("placeholders and percent signs") << "ERROR %1 %2 100% ";
        QTest::newRow("not ASCII") << QString::fromUtf8("INFO  Tastatur für € ");
    }
    void lineGoesToTheApplication()
    {
        QFETCH(QString, line);
        extensionContext = someContext;
        dispatchLogEvent(line, QsLogging::Info);

        const std::vector<AirStandin::StatusEvent> events = AirStandin::events();
        QCOMPARE(events.size(), std::size_t(1));
        QCOMPARE(events[0].context, someContext);
        QCOMPARE(events[0].code, std::string("LogEvent"));
        QCOMPARE(QByteArray::fromStdString(events[0].level), "Message=" + line.toUtf8());
    }

    void withoutContextNothingIsSent()
    {
        dispatchLogEvent(QStringLiteral("INFO  nobody to tell "), QsLogging::Info);
        QCOMPARE(AirStandin::eventCount(), std::size_t(0));
    }

    // Each line goes to the debugger output, then to the file, then to the
    // application. The log file is a link to /dev/full, so the file's part
    // shows on the standard error stream too, as its report of the failed
    // write; when the line reaches the application, both are already there.
    void destinationsInOrder()
    {
#if defined(_WIN32)
        QSKIP("the debugger output is the standard error stream only outside Windows");
#endif
        QTemporaryDir dataHome;
        QVERIFY(dataHome.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
        QCoreApplication::setOrganizationName(QStringLiteral("Quorvel"));
        QCoreApplication::setApplicationName(QStringLiteral("MervakANE"));
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::DataLocation);
        QVERIFY(QDir().mkpath(folder));
        const QString logFile = folder + QStringLiteral("/MervakANE_Log.txt");
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), logFile));

        StderrCapture errors;
        std::mutex seenMutex;
        std::vector<QByteArray> seenByApplication;
        AirStandin::setEventListener([&](const AirStandin::StatusEvent&) {
            const std::lock_guard<std::mutex> guard(seenMutex);
            seenByApplication.push_back(errors.text());
        });
        extensionContext = someContext;
        setUpLogging();
        QLOG_INFO() << "probe";
        AirStandin::setEventListener(nullptr);

        const std::vector<AirStandin::StatusEvent> events = AirStandin::events();
        QCOMPARE(events.size(), std::size_t(1));
        const QByteArray line = QByteArray::fromStdString(events[0].level).mid(8);
        QVERIFY2(line.endsWith(" probe "), line.constData());
        const QByteArray expected = line + "\n" + "QsLog: could not write log file " +
                                    QFile::encodeName(logFile) + ": " +
                                    QByteArray(std::strerror(ENOSPC));
        QCOMPARE(errors.text(), expected);
        QCOMPARE(seenByApplication, std::vector<QByteArray>{expected});
    }
};

QTEST_GUILESS_MAIN(LogSetupTest)
#include "tst_LogSetup.moc"
