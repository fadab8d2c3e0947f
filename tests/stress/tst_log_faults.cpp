// The log file in trouble: its folder missing or closed to writing, backups
// that cannot be moved or deleted. Each trouble is reported on the standard
// error stream in its exact words, with no line end, and the other
// destinations go on receiving every line.
#include "LockedFolder.h"
#include "LogCapture.h"
#include "StderrCapture.h"
#include "StressSize.h"

#include "QsLog/QsLog.h"
#include "QsLog/QsLogDestFile.h"

#include <QProcess>
#include <QRegExp>
#include <QtTest>

#include <cerrno>

namespace {

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

} // namespace

class LogFaults : public QObject
{
    Q_OBJECT

private:
    // A fresh logger with a recording destination and then the file.
    QsLogging::DestinationRef attach(const QString& path, QsLogging::RotationMode mode,
                                     qint64 maxSize, int backups)
    {
        QsLogging::Logger::destroySingleton();
        LogCapture::clear();
        QsLogging::Logger& logger = QsLogging::Logger::singleton();
        LogCapture::attachTo(logger);
        QsLogging::DestinationRef file =
            QsLogging::createFileDestination(path, mode, maxSize, backups);
        logger.attachDestination(file);
        return file;
    }

    QStringList recordedLines()
    {
        QStringList messages;
        for (const LogCapture::Line& line : LogCapture::lines())
            messages << line.message;
        return messages;
    }

    QTemporaryDir dir;

private slots:
    void cleanupTestCase() { QsLogging::Logger::destroySingleton(); }

    void folderCannotTakeTheFile_data()
    {
        QTest::addColumn<bool>("lockFolder");
        QTest::newRow("folder missing") << false;
        QTest::newRow("folder closed to writing") << true;
    }

    void folderCannotTakeTheFile()
    {
        QFETCH(bool, lockFolder);
        const QString folder = dir.filePath(QString::fromLatin1(QTest::currentDataTag()));
        if (lockFolder)
            QVERIFY(QDir().mkpath(folder));
        LockedFolder lock(folder);
        if (lockFolder && !lock.isLocked())
            QSKIP("this machine cannot close a folder to writing");
        const QString path = folder + QStringLiteral("/MervakANE_Log.txt");

        StderrCapture capture;
        QsLogging::DestinationRef file = attach(path, QsLogging::NoRotation, 0, 0);
        QLOG_INFO() << "first";
        QLOG_ERROR() << "second";

        // The report names the system's reason, with no line end after it.
        const QByteArray report = capture.text();
        const QByteArray start = "QsLog: could not open log file " + QFile::encodeName(path) + ": ";
        QVERIFY2(report.startsWith(start) && report.size() > start.size() && !report.contains('\n'),
                 report.constData());
#if !defined(_WIN32)
        if (!lockFolder)
            QCOMPARE(report.mid(start.size()), qt_error_string(ENOENT).toLocal8Bit());
#endif
        QVERIFY(!file->isUsable());
        QCOMPARE(recordedLines(), QStringList({"first ", "second "}));
        QVERIFY(!QFile::exists(path));
    }

    // Backup 3 is a folder that can be neither replaced nor deleted, so no
    // backup can move up and the log file cannot become backup 1.
    void backupsCannotMove()
    {
        const QString path = dir.filePath(QStringLiteral("moves.log"));
        writeFile(path + ".1", "one\r\n");
        writeFile(path + ".2", "two\r\n");
        QVERIFY(QDir().mkpath(path + ".3/inside"));

        StderrCapture capture;
        QsLogging::DestinationRef file = attach(path, QsLogging::SizeRotation, 10, 3);
        QLOG_INFO() << "a line long enough to rotate";

        const QByteArray name = QFile::encodeName(path);
        QCOMPARE(capture.text(), "QsLog: could not rename backup " + name + ".2 to " + name +
                                     ".3QsLog: could not rename backup " + name + ".1 to " + name +
                                     ".2QsLog: could not rename log " + name + " to " + name +
                                     ".1");
        // Nothing was lost: the backups are as they were, the line went on
        // into the log file, and the other destination has it.
        QCOMPARE(contentsOf(path + ".1"), QByteArray("one\r\n"));
        QCOMPARE(contentsOf(path + ".2"), QByteArray("two\r\n"));
        QVERIFY(contentsOf(path).endsWith(" a line long enough to rotate \r\n"));
        QVERIFY(file->isUsable());
        QCOMPARE(recordedLines(), QStringList{"a line long enough to rotate "});
    }

    void logFileCannotBeDeleted()
    {
        const QString folder = dir.filePath(QStringLiteral("undeletable"));
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/MervakANE_Log.txt");

        StderrCapture capture;
        QsLogging::DestinationRef file = attach(path, QsLogging::SizeRotation, 5, 0);
        LockedFolder lock(folder);
        if (!lock.isLocked())
            QSKIP("this machine cannot close a folder to writing");
        QLOG_INFO() << "first line";
        QLOG_INFO() << "second line";

        const QByteArray report = "QsLog: backup delete failed " + QFile::encodeName(path);
        QCOMPARE(capture.text(), report + report);
        QVERIFY(file->isUsable());
        const QByteArray written = contentsOf(path);
        QVERIFY(written.contains(" first line \r\n"));
        QVERIFY(written.endsWith(" second line \r\n"));
        QCOMPARE(recordedLines(), QStringList({"first line ", "second line "}));
    }

    // What the first conversion to local time sets up inside Qt, it sets up
    // once per process, so each run is a fresh process whose threads all write
    // their first line at the same instant.
    void firstLinesOfThreadsAtOnceKeepTheirTimestamp()
    {
        const int runs = stressSize(60, 2000);
        const int threadCount = 16;
        QRegExp shape(QStringLiteral(
            "INFO  \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3} thread \\d+ "));
        for (int run = 0; run < runs; ++run) {
            QProcess writer;
            // Wine, busy with many programs at once, now and then refuses to
            // create a process at all ("Internal error", before any of the
            // writer's code has run): such a start is tried again, a few times.
            for (int attempt = 1;; ++attempt) {
                writer.start(QStringLiteral(MERVAK_LOG_FIRST_LINES_PATH),
                             {QString::number(threadCount)});
                if (writer.waitForStarted(60000) || attempt == 3)
                    break;
                qWarning("run %d: the writer did not start (%s), trying again", run,
                         qPrintable(writer.errorString()));
            }
            QVERIFY2(writer.waitForFinished(60000), qPrintable(writer.errorString()));
            QCOMPARE(writer.exitStatus(), QProcess::NormalExit);
            QCOMPARE(writer.exitCode(), 0);
            const QStringList lines = QString::fromUtf8(writer.readAllStandardOutput())
                                          .remove(QLatin1Char('\r'))
                                          .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            QCOMPARE(lines.size(), threadCount);
            for (const QString& line : lines)
                QVERIFY2(shape.exactMatch(line),
                         qPrintable(QStringLiteral("run %1: \"%2\"").arg(run).arg(line)));
        }
    }
};

QTEST_GUILESS_MAIN(LogFaults)
#include "tst_log_faults.moc"
