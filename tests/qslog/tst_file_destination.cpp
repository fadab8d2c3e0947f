#include "QsLog/QsLog.h"
#include "QsLog/QsLogDest.h"
#include "StderrCapture.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <string>
#include <thread>
#include <vector>

using namespace QsLogging;

// Files of the log folder by the suffix after the log's name: "" for the log
// itself, ".1" for backup 1, and so on.
using Files = QMap<QString, QByteArray>;
Q_DECLARE_METATYPE(Files)

namespace {

const QString logName = QStringLiteral("app.log");

void writeFiles(const QString& folder, const Files& files)
{
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        QFile file(folder + "/" + logName + it.key());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(it.value());
    }
}

Files readFiles(const QString& folder)
{
    Files files;
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        QFile file(folder + "/" + name);
        files.insert(name.mid(logName.size()),
                     file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<folder>"));
    }
    return files;
}

QByteArray local(const QString& text)
{
    return text.toLocal8Bit();
}

} // namespace

class FileDestinationTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        folder.reset(new QTemporaryDir);
        QVERIFY(folder->isValid());
        path = folder->filePath(logName);
    }
    void cleanup()
    {
        Logger::destroySingleton();
        folder.reset();
    }

    void nullPolicyEmptiesExistingFileAndNeverRotates()
    {
        writeFiles(folder->path(), {{"", "yesterday's lines\r\n"}});
        StderrCapture errors;
        DestinationRef destination = createFileDestination(path, NoRotation, 1, 1);
        QVERIFY(destination->isUsable());
        QCOMPARE(QFileInfo(path).size(), 0);

        destination->write("first line", Info);
        destination->write("second line", Error);
        destination->write("third", Info);
        QCOMPARE(readFiles(folder->path()), Files({{"", "first line\r\nsecond line\r\nthird\r\n"}}));
        QCOMPARE(errors.text(), QByteArray());
    }

    void sizeRotation_data()
    {
        QTest::addColumn<Files>("before");
        QTest::addColumn<qint64>("maxSize");
        QTest::addColumn<int>("maxBackups");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<Files>("after");

        QTest::newRow("appends until the count passes the limit")
            << Files{{"", QByteArray(990, 'a')}} << qint64(1000) << 3
            << QStringList{"0123456789", "X"}
            << Files{{"", "X\r\n"}, {".1", QByteArray(990, 'a') + "0123456789\r\n"}};
        QTest::newRow("counts UTF-8 bytes, not characters")
            << Files{} << qint64(10) << 3 << QStringList{"€€€", "é"}
            << Files{{"", "é\r\n"}, {".1", "€€€\r\n"}};
        QTest::newRow("the first line of a new file is not counted")
            << Files{{"", "old"}} << qint64(4) << 2 << QStringList{"ab", "cd", "ef", "g"}
            << Files{{"", "g\r\n"}, {".1", "ab\r\ncd\r\nef\r\n"}, {".2", "old"}};
        QTest::newRow("no backups: the log is deleted and started empty")
            << Files{{"", "old"}, {".1", "b1"}} << qint64(5) << 0 << QStringList{"abc", "de"}
            << Files{{"", "abc\r\nde\r\n"}, {".1", "b1"}};
        QTest::newRow("zero size: every non-empty line starts a new file")
            << Files{} << qint64(0) << 3 << QStringList{"a", "", "b"}
            << Files{{"", "b\r\n"}, {".1", "a\r\n\r\n"}, {".2", ""}};
        QTest::newRow("a full set drops the oldest backup")
            << Files{{"", "log"}, {".1", "b1"}, {".2", "b2"}, {".3", "b3"}} << qint64(0) << 3
            << QStringList{"x"} << Files{{"", "x\r\n"}, {".1", "log"}, {".2", "b1"}, {".3", "b2"}};

        Files eleven{{"", "log"}};
        Files shifted{{"", "x\r\n"}, {".1", "log"}};
        for (int n = 1; n <= 11; ++n)
            eleven.insert(QString(".%1").arg(n), "b" + QByteArray::number(n));
        for (int n = 2; n <= 10; ++n)
            shifted.insert(QString(".%1").arg(n), "b" + QByteArray::number(n - 1));
        shifted.insert(".11", "b11");
        QTest::newRow("more than ten backups are kept as ten")
            << eleven << qint64(0) << 25 << QStringList{"x"} << shifted;

        QTest::newRow("a gap ends the search")
            << Files{{"", "log"}, {".1", "b1"}, {".3", "b3"}} << qint64(0) << 3 << QStringList{"x"}
            << Files{{"", "x\r\n"}, {".1", "log"}, {".2", "b1"}, {".3", "b3"}};
        QTest::newRow("a negative count keeps backup 1 only")
            << Files{{"", "log"}, {".1", "b1"}, {".2", "b2"}} << qint64(0) << -1
            << QStringList{"x", "y"} << Files{{"", "y\r\n"}, {".1", "x\r\n"}, {".2", "b2"}};
    }
    void sizeRotation()
    {
        QFETCH(Files, before);
        QFETCH(qint64, maxSize);
        QFETCH(int, maxBackups);
        QFETCH(QStringList, lines);
        QFETCH(Files, after);

        writeFiles(folder->path(), before);
        StderrCapture errors;
        DestinationRef destination = createFileDestination(path, SizeRotation, maxSize, maxBackups);
        for (const QString& line : lines)
            destination->write(line, Info);
        QVERIFY(destination->isUsable());
        QCOMPARE(readFiles(folder->path()), after);
        QCOMPARE(errors.text(), QByteArray());
    }

    void unopenableFile_data()
    {
        QTest::addColumn<int>("rotation");
        QTest::addColumn<QString>("reportAfterWrite");
        QTest::newRow("null policy") << int(NoRotation) << QString();
        QTest::newRow("size policy") << int(SizeRotation)
                                     << "QsLog: could not rename log PATH to PATH.1"
                                        "QsLog: could not reopen log file PATH";
    }
    void unopenableFile()
    {
        QFETCH(int, rotation);
        QFETCH(QString, reportAfterWrite);
        path = folder->filePath("missing/" + logName);

        StderrCapture errors;
        DestinationRef destination =
            createFileDestination(path, static_cast<RotationMode>(rotation), 0, 1);
        const QByteArray openReport = "QsLog: could not open log file " + local(path);
        QCOMPARE(errors.text(), openReport);
        QVERIFY(!destination->isUsable());

        destination->write("lost", Info);
        QCOMPARE(errors.text(), openReport + local(reportAfterWrite.replace("PATH", path)));
        QVERIFY(!destination->isUsable());
        QVERIFY(!QFileInfo::exists(folder->filePath("missing")));
    }

    void failedDeletionIsReported()
    {
#if defined(_WIN32)
        QSKIP("Windows does not delete a file that is open, so the log cannot be swapped for a folder");
#endif
        StderrCapture errors;
        DestinationRef destination = createFileDestination(path, SizeRotation, 0, 0);
        // A folder in the log's place can be neither deleted nor opened.
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir(folder->path()).mkdir(logName));

        destination->write("x", Info);
        QCOMPARE(errors.text(), "QsLog: backup delete failed " + local(path)
                                    + "QsLog: could not reopen log file " + local(path));
        QVERIFY(!destination->isUsable());
    }

    void failedLogRenameKeepsWritingAndRetries()
    {
        writeFiles(folder->path(), {{"", "old\r\n"}});
        QVERIFY(QDir(folder->path()).mkdir(logName + ".1"));
        StderrCapture errors;
        DestinationRef destination = createFileDestination(path, SizeRotation, 0, -1);

        destination->write("x", Info);
        const QByteArray report = "QsLog: could not rename log " + local(path) + " to " + local(path) + ".1";
        QCOMPARE(errors.text(), report);
        destination->write("y", Info);
        QCOMPARE(errors.text(), report + report);

        QVERIFY(destination->isUsable());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("old\r\nx\r\ny\r\n"));
    }

    void backupThatCannotMoveIsKept()
    {
        writeFiles(folder->path(), {{"", "log\r\n"}, {".1", "b1"}});
        QVERIFY(QDir(folder->path()).mkdir(logName + ".2"));
        StderrCapture errors;
        DestinationRef destination = createFileDestination(path, SizeRotation, 0, 2);

        destination->write("x", Info);
        QCOMPARE(errors.text(), "QsLog: could not rename backup " + local(path) + ".1 to "
                                    + local(path) + ".2" + "QsLog: could not rename log "
                                    + local(path) + " to " + local(path) + ".1");
        const Files files = readFiles(folder->path());
        QCOMPARE(files, Files({{"", "log\r\nx\r\n"}, {".1", "b1"}, {".2", "<folder>"}}));
    }

    void fourThreadsWriteWholeLines()
    {
        Logger::singleton().attachDestination(createFileDestination(path, NoRotation, 0, 0));
        const int threadCount = 4;
        const int linesPerThread = 500;
        const std::string padding(120, '-');
        std::vector<std::thread> threads;
        for (int t = 0; t < threadCount; ++t) {
            threads.emplace_back([t, &padding] {
                for (int i = 0; i < linesPerThread; ++i)
                    QLOG_INFO() << "thread" << t << "line" << i << padding.c_str();
            });
        }
        for (auto& thread : threads)
            thread.join();

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QList<QByteArray> lines = file.readAll().split('\n');
        QCOMPARE(lines.takeLast(), QByteArray());
        QCOMPARE(lines.size(), threadCount * linesPerThread);

        const QRegularExpression shape(
            "^INFO  \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3} thread (\\d) line (\\d+) "
            + QString::fromStdString(padding) + " \r$");
        QVector<int> next(threadCount, 0);
        for (const QByteArray& line : qAsConst(lines)) {
            const auto match = shape.match(QString::fromUtf8(line));
            QVERIFY2(match.hasMatch(), line.constData());
            int& expected = next[match.captured(1).toInt()];
            QCOMPARE(match.captured(2).toInt(), expected);
            ++expected;
        }
        QCOMPARE(next, QVector<int>(threadCount, linesPerThread));
    }

private:
    QScopedPointer<QTemporaryDir> folder;
    QString path;
};

QTEST_GUILESS_MAIN(FileDestinationTest)
#include "tst_file_destination.moc"
