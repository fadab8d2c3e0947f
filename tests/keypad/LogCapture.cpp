#include "LogCapture.h"

#include "QsLog/QsLogDest.h"

#include <mutex>

namespace {

// The line layout: five characters of level name, a space, the 23-character
// timestamp, a space, then the message.
constexpr int MessageOffset = 30;

// A standard mutex, so that ThreadSanitizer follows the hand-over.
std::mutex captureLock;
QVector<LogCapture::Line> captured;

void captureLine(const QString& line, QsLogging::LogLevel level)
{
    std::lock_guard<std::mutex> locker(captureLock);
    captured.append({level, line.mid(MessageOffset)});
}

} // namespace

namespace LogCapture {

void install()
{
    static bool installed = false;
    if (!installed) {
        QsLogging::Logger::singleton().attachDestination(
            QsLogging::createFunctorDestination(&captureLine));
        installed = true;
    }
    QsLogging::Logger::singleton().setThreshold(QsLogging::Trace);
}

void clear()
{
    std::lock_guard<std::mutex> locker(captureLock);
    captured.clear();
}

QVector<Line> lines()
{
    // A deep copy: a shared one would be read here while the logging threads
    // append to it.
    std::lock_guard<std::mutex> locker(captureLock);
    QVector<Line> copy;
    copy.reserve(captured.size());
    for (const Line& line : captured)
        copy.append(line);
    return copy;
}

int indexOf(QsLogging::LogLevel level, const QString& message, int from)
{
    std::lock_guard<std::mutex> locker(captureLock);
    for (int i = qMax(0, from); i < captured.size(); ++i) {
        if (captured[i].level == level && captured[i].message == message)
            return i;
    }
    return -1;
}

QVector<Line> linesStartingWith(const QString& prefix)
{
    std::lock_guard<std::mutex> locker(captureLock);
    QVector<Line> found;
    for (const Line& line : captured) {
        if (line.message.startsWith(prefix))
            found.append(line);
    }
    return found;
}

} // namespace LogCapture
