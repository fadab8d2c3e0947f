/*
 * Checks the functor and debug-output destinations by sending lines through them and reading back
 * what came out at the other end. Lines go either straight to a destination's write, which leaves
 * the text as given, or through the QLOG macros, which run the logger and add level and time in
 * front. What arrives is kept in a global list for the plain callback, in a QObject for the slot,
 * or in a recording destination beside the one under test. The logger is a process-wide singleton,
 * so it is rebuilt around every test.
 */
#include "DebugOutputCapture.h"
#include "LogLine.h"
#include "QsLog/QsLog.h"
#include "QsLog/QsLogDestConsole.h"
#include "QsLog/QsLogDestFunctor.h"
#include "QtMessageCapture.h"
#include "RecordingDestination.h"

#include <QMetaMethod>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <thread>

using namespace QsLogging;

// Lets a LogLevel be a test data column and be fetched back with QFETCH; it has to stand outside
// any namespace.
Q_DECLARE_METATYPE(QsLogging::LogLevel)

namespace {

// Global because the callback is a plain function with no object to store into; init() empties it,
// so a size of 1 means one call in the current row.
QVector<RecordingDestination::Line> callbackLines;

void recordLine(const QString& message, LogLevel level)
{
    callbackLines.push_back({message, level});
}

// Null if the destination is of another type. The pointer owns nothing and is valid only while
// some DestinationRef keeps the object alive.
FunctorDestination* asFunctor(const DestinationRef& destination)
{
    return dynamic_cast<FunctorDestination*>(destination.data());
}

} // namespace

// The three lists grow together, so index i in each belongs to the same call.
class LineReceiver : public QObject
{
    Q_OBJECT
public:
    QStringList messages;
    QVector<int> levels;
    QVector<QThread*> threads;

public Q_SLOTS:
    // Connected by its signature as a string, so a change of name or parameter types here breaks
    // the SLOT() text in the tests at run time, not at compile time.
    void onLogMessage(const QString& message, int level)
    {
        messages << message;
        levels << level;
        threads << QThread::currentThread();
    }
};

class DestinationsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test function and each data row. The threshold is Trace so that the logger
    // itself holds back no level.
    void init()
    {
        Logger::destroySingleton();
        Logger::singleton().setThreshold(Trace);
        callbackLines.clear();
    }
    void cleanup() { Logger::destroySingleton(); }

    void functorCallsBackAndSignalsAboveTrace_data()
    {
        QTest::addColumn<LogLevel>("level");
        QTest::addColumn<bool>("signalled");
        QTest::newRow("trace") << Trace << false;
        QTest::newRow("debug") << Debug << true;
        QTest::newRow("info") << Info << true;
        QTest::newRow("warn") << Warn << true;
        QTest::newRow("error") << Error << true;
        QTest::newRow("fatal") << Fatal << true;
    }
    void functorCallsBackAndSignalsAboveTrace()
    {
        QFETCH(LogLevel, level);
        QFETCH(bool, signalled);
        DestinationRef destination = createFunctorDestination(&recordLine);
        // The spy has to be connected before the write, as it sees only later signals.
        QSignalSpy spy(asFunctor(destination), &FunctorDestination::logMessageReady);
        Logger::singleton().attachDestination(destination);

        // The percent signs would come out changed if the text were ever used as a format or an
        // arg() pattern.
        const QString line = "a line with 100% and %1";
        destination->write(line, level);
        QCOMPARE(callbackLines.size(), 1);
        QCOMPARE(callbackLines[0].text, line);
        QCOMPARE(callbackLines[0].level, level);
        QCOMPARE(spy.size(), signalled ? 1 : 0);
        if (signalled)
            QCOMPARE(spy[0], QVariantList({line, int(level)}));
        QVERIFY(destination->isUsable());
    }

    void receiverGetsLinesQueuedInItsThread()
    {
        LineReceiver receiver;
        DestinationRef destination =
            createFunctorDestination(&receiver, SLOT(onLogMessage(QString, int)));
        Logger::singleton().attachDestination(destination);

        QLOG_INFO() << "from the main thread";
        QCOMPARE(receiver.messages.size(), 0); // not called inside the logger's lock
        // Joined before the wait below, so both signalled lines are already queued, Info ahead of
        // Error.
        std::thread([] {
            QLOG_TRACE() << "never signalled";
            QLOG_ERROR() << "from another thread";
        }).join();

        // Runs the event loop until the queued calls have arrived; without it the slot would not
        // run in this thread.
        QTRY_COMPARE(receiver.messages.size(), 2);
        QCOMPARE(LogLine::message(receiver.messages[0]), QString("from the main thread "));
        QCOMPARE(LogLine::message(receiver.messages[1]), QString("from another thread "));
        QCOMPARE(receiver.levels, QVector<int>({Info, Error}));
        QCOMPARE(receiver.threads, QVector<QThread*>(2, QThread::currentThread()));
    }

    void missingReceiverMemberStillWrites()
    {
        LineReceiver receiver;
        // Must exist before the destination is created, since the failing connect warns during
        // creation.
        QtMessageCapture report(QtWarningMsg,
                                QRegExp("QObject::connect: No such slot .*noSuchSlot.*"));
        DestinationRef destination =
            createFunctorDestination(&receiver, SLOT(noSuchSlot(QString, int)));
        auto recorder = QSharedPointer<RecordingDestination>::create();
        Logger::singleton().attachDestination(destination);
        Logger::singleton().attachDestination(recorder);

        QLOG_INFO() << "reaches nobody there";
        // Delivers anything queued, so the zero below means no connection rather than a call still
        // waiting.
        QCoreApplication::processEvents();
        QVERIFY(destination->isUsable());
        QCOMPARE(recorder->lines.size(), 1);
        QCOMPARE(receiver.messages.size(), 0);
        QCOMPARE(report.count(), 1);
    }

    void functorMetaObject()
    {
        DestinationRef destination = createFunctorDestination(&recordLine);
        FunctorDestination* functor = asFunctor(destination);
        const QMetaObject* meta = functor->metaObject();
        QCOMPARE(meta->className(), "QsLogging::FunctorDestination");
        QCOMPARE(meta->superClass(), &QObject::staticMetaObject);
        // Subtracting the offset leaves out the methods inherited from QObject.
        QCOMPARE(meta->methodCount() - meta->methodOffset(), 1);
        const QMetaMethod signal = meta->method(meta->methodOffset());
        QCOMPARE(signal.methodType(), QMetaMethod::Signal);
        QCOMPARE(signal.methodSignature(), QByteArray("logMessageReady(QString,int)"));
        QCOMPARE(signal.parameterNames(), QList<QByteArray>({"message", "level"}));
        // Compared with the Destination pointer, not the functor's: with two base classes the two
        // addresses can differ.
        QCOMPARE(functor->qt_metacast("Destination"), static_cast<void*>(destination.data()));
        QCOMPARE(functor->qt_metacast("QsLogging::FunctorDestination"),
                 static_cast<void*>(functor));
    }

    void debugOutputShowsEachLineWithLineFeed()
    {
        DestinationRef destination = createDebugOutputDestination();
        // Supplies the expected text, which holds the time of logging and so cannot be written out
        // here.
        auto recorder = QSharedPointer<RecordingDestination>::create();
        Logger::singleton().attachDestination(destination);
        Logger::singleton().attachDestination(recorder);
        QVERIFY(destination->isUsable());

        DebugOutputCapture output;
        QLOG_INFO() << "shown";
        // Non-ASCII text shows a wrong encoding on the way to the output.
        QLOG_TRACE() << "ünïcode" << QString("too");
        QCOMPARE(recorder->lines.size(), 2);
        QCOMPARE(output.text(),
                 (recorder->lines[0].text + "\n" + recorder->lines[1].text + "\n").toUtf8());
        QVERIFY(recorder->lines[0].text.startsWith("INFO  "));
        QVERIFY(recorder->lines[0].text.endsWith(" shown "));
    }
};

QTEST_GUILESS_MAIN(DestinationsTest)
#include "tst_destinations.moc"
