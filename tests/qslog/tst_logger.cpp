/*
 * Exercises the QsLog logger through its QLOG macros and checks the text, level and timestamp of
 * the lines that a recording destination gathers. The macros write to one global logger, so init()
 * replaces it and attaches a new recorder before each test function and data row; threshold and
 * destinations therefore never carry over. Time checks bracket a statement between two clock
 * readings, and item counters show whether a statement evaluated its operands. Tests that provoke
 * a failed assertion run only where QT_NO_DEBUG is defined.
 */
#include "LogLine.h"
#include "QsLog/QsLog.h"
#include "QsLog/QsLogDest.h"
#include "QsLog/QsLogTimestamp_p.h"
#include "QtMessageCapture.h"
#include "RecordingDestination.h"

#include <QDateTime>
#include <QRegExp>
#include <QtTest>

#include <atomic>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace QsLogging;

// Lets addColumn() and QFETCH() carry a LogLevel. The macro has to stand outside every namespace
// and ahead of the first use of the type in a test table.
Q_DECLARE_METATYPE(QsLogging::LogLevel)

namespace {

// A match is 23 characters long: 10 for the date, the T, and 12 for the time with its
// milliseconds. lineLayout() cuts out that same length.
const QString timestampPattern =
    QStringLiteral("\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{3}");

// The expression is escaped because it holds characters special to a pattern: "destination.data()"
// would otherwise match other text and open a group. The source line number stays free, so edits
// to the logger don't break the tests.
QRegExp assertionReport(const QString& expression)
{
    return QRegExp(QStringLiteral("ASSERT: \"%1\" in file QsLog/QsLog, line \\d+")
                       .arg(QRegExp::escape(expression)));
}

// Throws from its first write only.
class ThrowingDestination : public Destination
{
public:
    void write(const QString&, LogLevel) override
    {
        // exchange() returns the old value, so the first call sees false and throws while later
        // ones see true and return. The flag is atomic because the second write comes from another
        // thread.
        if (!thrown.exchange(true))
            throw std::runtime_error("disk on fire");
    }
    bool isUsable() override { return true; }

    std::atomic<bool> thrown{false};
};

} // namespace

class LoggerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The line's timestamp is local time. In UTC, local and universal time
    // look alike, so the tests run five and a half hours east of it (the
    // offset of Asia/Kolkata, spelled so that it needs no time-zone files).
    void initTestCase()
    {
#if !defined(_WIN32)
        // POSIX counts this offset westward, so the minus sign means east: 5.5 hours of 3600 s
        // give the 19800 checked below.
        qputenv("TZ", "IST-5:30");
        // Makes the C library take up the new TZ now; localtime_r() isn't required to look at the
        // variable again.
        tzset();
        QCOMPARE(QDateTime::currentDateTime().offsetFromUtc(), 19800);
#endif
    }

    void init()
    {
        // The old logger has to go before the attachment below, or its threshold and destinations
        // would stay in force for the next test.
        Logger::destroySingleton();
        recorder = QSharedPointer<RecordingDestination>::create();
        Logger::singleton().attachDestination(recorder);
    }
    void cleanup()
    {
        Logger::destroySingleton();
        recorder.reset();
    }

    void newLoggerStartsAtInfo()
    {
        // init() doesn't set a threshold, so this is the default of a new logger.
        QCOMPARE(Logger::singleton().threshold(), Info);
    }

    void lineLayout()
    {
        // Both readings have the millisecond resolution of the line's stamp, so the comparison at
        // the end may include its two ends.
        const QDateTime before = QDateTime::currentDateTime();
        QLOG_INFO() << "Starting Mervak service...";
        const QDateTime after = QDateTime::currentDateTime();

        QCOMPARE(recorder->lines.size(), 1);
        const QString line = recorder->lines[0].text;
        QCOMPARE(recorder->lines[0].level, Info);
        QVERIFY2(QRegExp("INFO  " + timestampPattern + " Starting Mervak service\\.\\.\\. ")
                     .exactMatch(line),
                 qPrintable(line));
        // The level name is padded to 5 characters and followed by a space, so the stamp starts at
        // index 6. Parsed without a zone it counts as local time, which makes it comparable with
        // the two readings.
        const QDateTime stamp = QDateTime::fromString(line.mid(6, 23), "yyyy-MM-ddThh:mm:ss.zzz");
        QVERIFY(stamp.isValid());
        QVERIFY2(before <= stamp && stamp <= after, qPrintable(line));
    }

    // Threads share the local time of the current second: every line, from
    // any thread and on either side of a change of second, carries the
    // moment it was written, in local time.
    void timestampsOfThreadsFollowTheClockAcrossSeconds()
    {
        // Must stay at 10 or below: the pattern that reads the lines back accepts a single digit
        // for the thread.
        const int threadCount = 4;
        struct Written
        {
            qint64 before, after; // the clock around the statement
        };
        // Sized before any thread starts and never resized afterwards. Each thread appends to its
        // own inner vector only, so no lock is needed, and the main thread reads them after the
        // joins.
        std::vector<std::vector<Written>> written(threadCount);
        const qint64 start = QDateTime::currentMSecsSinceEpoch();
        // Past the next change of second, whenever the test starts.
        const qint64 end = (start / 1000 + 1) * 1000 + 100;
        std::vector<std::thread> threads;
        for (int t = 0; t < threadCount; ++t) {
            threads.emplace_back([t, end, &written] {
                // One line a millisecond, waiting on the clock.
                for (qint64 now = QDateTime::currentMSecsSinceEpoch(); now < end;) {
                    // Taken before the push below, so the number in the line is the position of
                    // its bracket in written[t].
                    const std::size_t index = written[t].size();
                    QLOG_INFO() << "thread" << t << "line" << index;
                    const qint64 after = QDateTime::currentMSecsSinceEpoch();
                    written[t].push_back({now, after});
                    // Spins until the millisecond changes; the value it ends on becomes the
                    // "before" reading of the next line.
                    while ((now = QDateTime::currentMSecsSinceEpoch()) == after) {
                    }
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();

        QRegExp message("thread (\\d) line (\\d+) ");
        int lines = 0;
        for (const auto& line : qAsConst(recorder->lines)) {
            QVERIFY2(message.exactMatch(LogLine::message(line.text)), qPrintable(line.text));
            const Written& bracket =
                written[std::size_t(message.cap(1).toInt())][message.cap(2).toULong()];
            const QDateTime stamp =
                QDateTime::fromString(LogLine::timestamp(line.text), LogLine::timestampFormat());
            QVERIFY2(stamp.isValid(), qPrintable(line.text));
            QVERIFY2(bracket.before <= stamp.toMSecsSinceEpoch() &&
                         stamp.toMSecsSinceEpoch() <= bracket.after,
                     qPrintable(QString("%1 written between %2 and %3")
                                    .arg(line.text,
                                         QDateTime::fromMSecsSinceEpoch(bracket.before)
                                             .toString(LogLine::timestampFormat()),
                                         QDateTime::fromMSecsSinceEpoch(bracket.after)
                                             .toString(LogLine::timestampFormat()))));
            ++lines;
        }
        // The loop above can't notice a line that is missing or written twice; only the total
        // shows that.
        int expected = 0;
        for (const auto& thread : written)
            expected += int(thread.size());
        QCOMPARE(lines, expected);
    }

    // The local time of a second is converted once, however many lines are
    // written in it: a conversion looks the time zone up (glibc reads its
    // file at each one), which a line a millisecond must not pay for.
    void localTimeIsConvertedOnceASecond()
    {
        const int lineCount = 2000;
        const qint64 firstSecond = QDateTime::currentMSecsSinceEpoch() / 1000;
        const quint64 before = timestampConversions();
        for (int i = 0; i < lineCount; ++i)
            QLOG_INFO() << "line" << i;
        const qint64 lastSecond = QDateTime::currentMSecsSinceEpoch() / 1000;
        const quint64 conversions = timestampConversions() - before;
        // Reading the clock before the first line and after the last covers every second in which
        // a line was written. A run from 10.9 s to 11.2 s may convert 11 - 10 + 1 = 2 times; fewer
        // is accepted.
        QVERIFY2(conversions <= quint64(lastSecond - firstSecond + 1),
                 qPrintable(QString("%1 conversions for %2 lines in %3 s")
                                .arg(conversions)
                                .arg(lineCount)
                                .arg(lastSecond - firstSecond + 1)));
        // Guards against a low conversion count that came from lines being dropped.
        QCOMPARE(recorder->lines.size(), lineCount);
    }

    void messageText()
    {
        QLOG_INFO() << "OS detected:" << QString("Linux 6.1");
        QLOG_INFO();
        // Percent signs have to come through untouched, not be taken for QString::arg() place
        // markers when the line is put together.
        QLOG_INFO() << "%1 %3 and 100% of %%2";
        QLOG_INFO() << "rate" << QString("%1%") << -5 << 42u << 'x';
        QLOG_INFO() << "ünïcode";

        QStringList messages;
        for (const auto& line : qAsConst(recorder->lines))
            messages << LogLine::message(line.text);
        // Each item is followed by one space, the last included, so a statement without items
        // leaves no text at all. A QString is quoted, while literals, numbers and characters are
        // not.
        QCOMPARE(messages, QStringList({"OS detected: \"Linux 6.1\" ", "", "%1 %3 and 100% of %%2 ",
                                        "rate \"%1%\" -5 42 x ", "ünïcode "}));
    }

    void levelName_data()
    {
        // An int column rather than a LogLevel one, so the rows also pin the numeric value of each
        // level.
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("name");
        QTest::newRow("trace") << 0 << "TRACE";
        QTest::newRow("debug") << 1 << "DEBUG";
        QTest::newRow("info") << 2 << "INFO ";
        QTest::newRow("warn") << 3 << "WARN ";
        QTest::newRow("error") << 4 << "ERROR";
        QTest::newRow("fatal") << 5 << "FATAL";
        QTest::newRow("off") << 6 << "";
    }
    void levelName()
    {
        QFETCH(int, level);
        QFETCH(QString, name);
        QCOMPARE(QString::fromLatin1(Logger::levelName(static_cast<LogLevel>(level))), name);
    }

    void badLevelIsReportedAndNamedInfo()
    {
#ifndef QT_NO_DEBUG
        QSKIP("a failed assertion stops a debug build");
#endif
        // The capture has to exist before the call whose report it counts. The value 7 lies just
        // past Off, which is 6.
        QtMessageCapture report(QtCriticalMsg, assertionReport("!\"bad log level\""));
        QCOMPARE(QByteArray(Logger::levelName(static_cast<LogLevel>(7))), QByteArray("INFO "));
        QCOMPARE(report.count(), 1);
    }

    // Each statement's item counts its evaluation, so a skipped statement
    // that touched its items shows up as an extra count.
    void threshold_data()
    {
        QTest::addColumn<LogLevel>("threshold");
        QTest::addColumn<QVector<int>>("written");
        QTest::newRow("trace") << Trace << QVector<int>{0, 1, 2, 3, 4, 5};
        QTest::newRow("info") << Info << QVector<int>{2, 3, 4, 5};
        QTest::newRow("fatal") << Fatal << QVector<int>{5};
        QTest::newRow("off") << Off << QVector<int>{};
    }
    void threshold()
    {
        QFETCH(LogLevel, threshold);
        QFETCH(QVector<int>, written);
        Logger::singleton().setThreshold(threshold);
        QCOMPARE(Logger::singleton().threshold(), threshold);

        int evaluations = 0;
        auto item = [&evaluations] { return ++evaluations; };
        QLOG_TRACE() << item();
        QLOG_DEBUG() << item();
        QLOG_INFO() << item();
        QLOG_WARN() << item();
        QLOG_ERROR() << item();
        QLOG_FATAL() << item(); // formatted like the others; the process goes on

        QVector<int> levels;
        for (const auto& line : qAsConst(recorder->lines)) {
            levels << line.level;
            QVERIFY(line.text.startsWith(Logger::levelName(line.level)));
        }
        QCOMPARE(levels, written);
        // With the threshold at Info four lines are written and four items evaluated; had the
        // trace and debug statements touched their items, the count would be 6.
        QCOMPARE(evaluations, written.size());
    }

    // Destroying the logger lets its destinations go; the next statement
    // makes a logger without any, which formats the line (its items are
    // evaluated) and drops it: a destination attached afterwards never sees it.
    void noDestinationFormatsAndDropsLines()
    {
        // Turns null only once both owners, this fixture and the logger, have let the recorder go,
        // hence the two steps that follow.
        const QWeakPointer<RecordingDestination> old = recorder;
        recorder.reset();
        Logger::destroySingleton();
        QVERIFY(old.isNull());

        int evaluations = 0;
        QLOG_ERROR() << "nobody listens" << ++evaluations;
        QCOMPARE(evaluations, 1);
        // A new recorder starts with no lines, so the single line found below can only be "later".
        recorder = QSharedPointer<RecordingDestination>::create();
        Logger::singleton().attachDestination(recorder);
        QLOG_ERROR() << "later";
        QCOMPARE(recorder->lines.size(), 1);
        QCOMPARE(LogLine::message(recorder->lines[0].text), QString("later "));
    }

    void destinationsGetEveryLineInAttachmentOrder()
    {
        auto second = QSharedPointer<RecordingDestination>::create();
        Logger::singleton().attachDestination(second);
        Logger::singleton().attachDestination(recorder); // attached twice: written twice
        QLOG_INFO() << "one";
        QLOG_ERROR() << "two";

        // Two statements times two attachments. The recorder's lines run one, one, two, two, as a
        // statement reaches all its destinations before the next begins.
        QCOMPARE(recorder->lines.size(), 4);
        QCOMPARE(second->lines.size(), 2);
        QCOMPARE(LogLine::message(recorder->lines[0].text), QString("one "));
        QCOMPARE(recorder->lines[1].text, recorder->lines[0].text);
        QCOMPARE(second->lines[0].text, recorder->lines[0].text);
        QCOMPARE(LogLine::message(second->lines[1].text), QString("two "));
        QCOMPARE(second->lines[1].level, Error);
    }

    void emptyDestinationIsReportedAndIgnored()
    {
#ifndef QT_NO_DEBUG
        QSKIP("a failed assertion stops a debug build");
#endif
        QtMessageCapture report(QtCriticalMsg, assertionReport("destination.data()"));
        // The one report expected below comes from this call; the null reference is not kept, so
        // the statement after it adds none.
        Logger::singleton().attachDestination(DestinationRef());
        QLOG_INFO() << "still written";
        QCOMPARE(recorder->lines.size(), 1);
        QCOMPARE(report.count(), 1);
    }

    void exceptionInDestinationIsPassedOnAndReleasesTheLock()
    {
#ifndef QT_NO_DEBUG
        QSKIP("a failed assertion stops a debug build");
#endif
        auto thrower = QSharedPointer<ThrowingDestination>::create();
        // Attached after the recorder, so the recorder has already received "first" when this one
        // throws. That line is part of the final count of 2.
        Logger::singleton().attachDestination(thrower);

        bool passedOn = false;
        {
            // The enclosing block ends the capture before the second thread logs, so it covers the
            // throwing statement alone.
            QtMessageCapture report(QtCriticalMsg,
                                    assertionReport("!\"exception in logger helper destructor\""));
            try {
                QLOG_WARN() << "first";
            } catch (const std::runtime_error&) {
                passedOn = true;
            }
            QCOMPARE(report.count(), 1);
        }
        QVERIFY(passedOn);

        // Another thread gets through only if the lock was released.
        auto written = std::make_shared<std::atomic<bool>>(false);
        // Detached because a join would hang the test if the lock were still held. The flag is
        // shared rather than a local, so it outlives this function should the thread finish late.
        std::thread([written] {
            QLOG_WARN() << "second";
            *written = true;
        }).detach();
        QTRY_VERIFY_WITH_TIMEOUT(written->load(), 5000);
        // The thread sets its flag after its statement has completed, so the recorder is no longer
        // being written to here.
        QCOMPARE(recorder->lines.size(), 2);
    }

    void levelFromLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<LogLevel>("level");
        QTest::addColumn<bool>("succeeded");
        QTest::newRow("trace") << "TRACE 2026-01-01T00:00:00.000 x" << Trace << true;
        QTest::newRow("debug") << "DEBUG" << Debug << true;
        QTest::newRow("info") << "INFO  2026-01-01T00:00:00.000 " << Info << true;
        QTest::newRow("warn") << "WARN  text" << Warn << true;
        // The five characters of a padded name are enough and whatever follows is ignored, so
        // "ERRORS" counts as Error. "WARNING" fails below because its fifth character is not the
        // padding space.
        QTest::newRow("error") << "ERRORS" << Error << true;
        QTest::newRow("fatal") << "FATAL" << Fatal << true;
        QTest::newRow("mixed case") << "Warn  text" << Off << false;
        QTest::newRow("letter after WARN") << "WARNING text" << Off << false;
        QTest::newRow("name without its space") << "INFO" << Off << false;
        QTest::newRow("leading space") << " ERROR" << Off << false;
        QTest::newRow("empty") << "" << Off << false;
    }
    void levelFromLine()
    {
        QFETCH(QString, line);
        QFETCH(LogLevel, level);
        QFETCH(bool, succeeded);
        // Starts as the opposite of the expected result, so a call that leaves the flag untouched
        // fails the test.
        bool flag = !succeeded;
        QCOMPARE(Logger::levelFromLine(line, &flag), level);
        QCOMPARE(flag, succeeded);
        QCOMPARE(Logger::levelFromLine(line), level);
    }

private:
    // Owned jointly with the logger it is attached to; tests read its lines directly, without a
    // lock, once the writing threads are done.
    QSharedPointer<RecordingDestination> recorder;
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(LoggerTest)
#include "tst_logger.moc"
