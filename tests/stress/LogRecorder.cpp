/*
 * Collects log lines in one process-wide list, with a mutex around each append, clear and copy.
 */
#include "LogRecorder.h"

#include "QsLog/QsLog.h"
#include "QsLog/QsLogDest.h"

#include <mutex>

namespace {

std::mutex recordMutex;
QStringList recorded;

void record(const QString& line, QsLogging::LogLevel)
{
    std::lock_guard<std::mutex> guard(recordMutex);
    // Keeps characters 0 to 4, the level name, and drops 5 to 29.
    recorded << line.left(5) + QLatin1Char(' ') + line.mid(30);
}

} // namespace

void LogRecorder::attach()
{
    // The static's initialiser runs once even with concurrent callers, so repeated calls don't
    // record lines twice.
    static const bool attached = [] {
        QsLogging::Logger::singleton().attachDestination(
            QsLogging::createFunctorDestination(&record));
        return true;
    }();
    Q_UNUSED(attached);
}

void LogRecorder::clear()
{
    std::lock_guard<std::mutex> guard(recordMutex);
    recorded.clear();
}

QStringList LogRecorder::messages()
{
    std::lock_guard<std::mutex> guard(recordMutex);
    return recorded;
}
