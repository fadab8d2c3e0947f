#include "QsLog/QsLog.h"

#include "QsLog/QsLogAssert.h"
#include "QsLog/QsLogDest.h"

#include <QDateTime>
#include <QLatin1String>
#include <QVector>

#include <cstring>
#include <exception>
#include <limits>
#include <mutex>

namespace QsLogging {

// Built when the library is loaded, released when it is unloaded.
static const QString timestampFormat = QString(QLatin1String("yyyy-MM-ddThh:mm:ss.zzz"));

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
    switch (level) {
    case Trace:
        return "TRACE";
    case Debug:
        return "DEBUG";
    case Info:
        return "INFO ";
    case Warn:
        return "WARN ";
    case Error:
        return "ERROR";
    case Fatal:
        return "FATAL";
    case Off:
        return "";
    }
    QSLOG_ASSERT_FAILED("!\"bad log level\"");
    return "INFO ";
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

namespace {

// The local timestamp of a line, "yyyy-MM-ddThh:mm:ss.zzz". Converting to local
// time costs a time-zone look-up (glibc checks /etc/localtime on each one), so
// each thread converts once per second and appends the milliseconds itself.
// The text is the same as formatting the current local date and time with
// timestampFormat: an offset change always falls on a whole second.
struct SecondTimestamp
{
    qint64 second = std::numeric_limits<qint64>::min();
    char text[32] = {}; // "yyyy-MM-ddThh:mm:ss." in Latin-1
    int length = 0;
};
thread_local SecondTimestamp cachedSecond;

// timestampFormat without its milliseconds: "yyyy-MM-ddThh:mm:ss."
// Qt 5 sets up what a date conversion needs (the Gregorian calendar and its
// registry, the system locale) on first use and without a lock: threads that
// make the process's first conversion at once can get an empty text, or
// crash. So the first conversion is made here, while this static is being
// initialised, which the language guarantees to run on one thread while the
// others wait.
const QString& secondTimestampFormat()
{
    static const QString format = [] {
        QString withoutMillis = timestampFormat.left(timestampFormat.size() - 3);
        QDateTime::fromMSecsSinceEpoch(0).toString(withoutMillis);
        return withoutMillis;
    }();
    return format;
}

void appendTimestamp(QString& line)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 second = now >= 0 ? now / 1000 : (now - 999) / 1000;
    const int millis = int(now - second * 1000);
    SecondTimestamp& cache = cachedSecond;
    if (cache.second != second) {
        const QString& secondFormat = secondTimestampFormat();
        const QByteArray text =
            QDateTime::fromMSecsSinceEpoch(second * 1000).toString(secondFormat).toLatin1();
        cache.length = qMin(text.size(), int(sizeof cache.text));
        std::memcpy(cache.text, text.constData(), size_t(cache.length));
        cache.second = second;
    }
    line.append(QLatin1String(cache.text, cache.length));
    line.append(QLatin1Char(char('0' + millis / 100)));
    line.append(QLatin1Char(char('0' + millis / 10 % 10)));
    line.append(QLatin1Char(char('0' + millis % 10)));
}

} // namespace

void LoggerHelper::commit()
{
    // "%1 %2 %3": level name, timestamp, message. The message goes in last and
    // as it is, so placeholders and percent signs in it stay unchanged.
    QString line;
    line.reserve(5 + 1 + 23 + 1 + buffer.size());
    line.append(QLatin1String(Logger::levelName(logLevel)));
    line.append(QLatin1Char(' '));
    appendTimestamp(line);
    line.append(QLatin1Char(' '));
    line.append(buffer);
    Logger::singleton().writeToDestinations(line, logLevel);
}

} // namespace QsLogging
