#include "QsLog/QsLog.h"

#include "QsLog/QsLogAssert_p.h"
#include "QsLog/QsLogDest.h"
#include "QsLog/QsLogLineLayout.h"
#include "QsLog/QsLogTimestamp_p.h"

#include <QLatin1String>
#include <QVector>

#include <exception>
#include <iterator>
#include <mutex>

namespace QsLogging {

class LoggerImpl
{
public:
    LoggerImpl() { destinations.reserve(2); }

    // Non-recursive. A standard mutex rather than a QMutex: its waits go
    // through pthreads, which ThreadSanitizer follows, while Qt's futex path
    // inside the (uninstrumented) Qt library would show as false races.
    std::mutex lock;
    QVector<DestinationRef> destinations;
};

std::atomic<Logger*> Logger::instance{nullptr};

Logger::Logger() : thresholdLevel(Info), d(new LoggerImpl) {}

Logger::~Logger()
{
    delete d;
}

Logger& Logger::createSingleton()
{
    Logger* created = new Logger;
    Logger* expected = nullptr;
    if (!instance.compare_exchange_strong(expected, created, std::memory_order_acq_rel)) {
        // Another thread was first; its logger is the one.
        delete created;
        return *expected;
    }
    return *created;
}

void Logger::destroySingleton()
{
    delete instance.exchange(nullptr, std::memory_order_acq_rel);
}

void Logger::setThreshold(LogLevel level)
{
    thresholdLevel.store(level, std::memory_order_relaxed);
}

void Logger::attachDestination(const DestinationRef& destination)
{
    if (!destination.data()) {
        QSLOG_ASSERT_FAILED("destination.data()");
        return; // an empty reference would be called on every line
    }
    d->destinations.push_back(destination);
}

void Logger::writeToDestinations(const QString& line, LogLevel level)
{
    const std::lock_guard<std::mutex> locker(d->lock);
    for (const DestinationRef& destination : qAsConst(d->destinations))
        destination->write(line, level);
}

const char* Logger::levelName(LogLevel level)
{
    // The names in the order of the levels, Trace to Fatal.
    static_assert(Fatal + 1 == int(std::size(MervakProtocol::LogLine::LevelNames)),
                  "a name for each level");
    if (level >= Trace && level <= Fatal)
        return MervakProtocol::LogLine::LevelNames[level];
    if (level == Off)
        return "";
    QSLOG_ASSERT_FAILED("!\"bad log level\"");
    return MervakProtocol::LogLine::LevelNames[Info];
}

LogLevel Logger::levelFromLine(const QString& line, bool* conversionSucceeded)
{
    if (conversionSucceeded)
        *conversionSucceeded = true;
    for (int level = Trace; level <= Fatal; ++level) {
        const LogLevel candidate = static_cast<LogLevel>(level);
        if (line.startsWith(QLatin1String(levelName(candidate)), Qt::CaseSensitive))
            return candidate;
    }
    if (conversionSucceeded)
        *conversionSucceeded = false;
    return Off;
}

LoggerHelper::LoggerHelper(LogLevel level) : logLevel(level), buffer(), stream(&buffer) {}

LoggerHelper::~LoggerHelper() noexcept(false)
{
    try {
        commit();
    } catch (const std::exception&) {
        QSLOG_ASSERT_FAILED("!\"exception in logger helper destructor\"");
        throw;
    }
}

void LoggerHelper::commit()
{
    // "%1 %2 %3": level name, timestamp, message. The message goes in last and
    // as it is, so placeholders and percent signs in it stay unchanged.
    QString line;
    line.reserve(LineLayout::MessageOffset + buffer.size());
    line.append(QLatin1String(Logger::levelName(logLevel)));
    line.append(QLatin1Char(LineLayout::Separator));
    appendTimestamp(line);
    line.append(QLatin1Char(LineLayout::Separator));
    line.append(buffer);
    Logger::singleton().writeToDestinations(line, logLevel);
}

} // namespace QsLogging
