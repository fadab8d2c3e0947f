/*
 * Keeps the log lines a logger hands to its destinations in one process-wide list that tests can
 * search. attach() registers captureLine as a destination, which appends each finished line with
 * its level; the readers cut the text apart only when asked. captureLock guards the list, since
 * lines may arrive while a test reads.
 */
#include "LogCapture.h"

#include "LogLine.h"

#include "QsLog/QsLogDestFunctor.h"

#include <mutex>

namespace {

struct CapturedLine
{
    QsLogging::LogLevel level;
    QString line;
};

// A standard mutex, so that ThreadSanitizer follows the hand-over.
std::mutex captureLock;
QVector<CapturedLine> captured;

void captureLine(const QString& line, QsLogging::LogLevel level)
{
    std::lock_guard<std::mutex> locker(captureLock);
    captured.append({level, line});
}

} // namespace

namespace LogCapture {

void attach()
{
    // A static local is initialized once, even with concurrent callers, so repeated calls do not
    // add a second destination that would record each line twice.
    static const bool attached = [] {
        attachTo(QsLogging::Logger::singleton());
        return true;
    }();
    Q_UNUSED(attached);
}

void attachTo(QsLogging::Logger& logger)
{
    logger.attachDestination(QsLogging::createFunctorDestination(&captureLine));
}

void clear()
{
    std::lock_guard<std::mutex> locker(captureLock);
    captured.clear();
}

QVector<Line> lines()
{
    // Deep copies: shared ones would be read here while the logging threads
    // append to the capture.
    std::lock_guard<std::mutex> locker(captureLock);
    QVector<Line> copy;
    copy.reserve(captured.size());
    for (const CapturedLine& c : captured)
        copy.append({c.level, LogLine::message(c.line)});
    return copy;
}

QStringList messages()
{
    std::lock_guard<std::mutex> locker(captureLock);
    QStringList out;
    for (const CapturedLine& c : captured)
        out << LogLine::levelAndMessage(c.line);
    return out;
}

int count(const QString& levelAndMessage)
{
    // Compares whole strings, trailing spaces included.
    return messages().count(levelAndMessage);
}

int indexOf(QsLogging::LogLevel level, const QString& message, int from)
{
    std::lock_guard<std::mutex> locker(captureLock);
    // A negative start counts as 0, and one past the end gives -1. To find the next match after
    // position 4, pass 5; clear() makes earlier positions meaningless.
    for (int i = qMax(0, from); i < captured.size(); ++i) {
        if (captured[i].level == level && LogLine::message(captured[i].line) == message)
            return i;
    }
    return -1;
}

QVector<Line> linesStartingWith(const QString& prefix)
{
    std::lock_guard<std::mutex> locker(captureLock);
    QVector<Line> found;
    for (const CapturedLine& c : captured) {
        const QString message = LogLine::message(c.line);
        if (message.startsWith(prefix))
            found.append({c.level, message});
    }
    return found;
}

} // namespace LogCapture
