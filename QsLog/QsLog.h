#pragma once

#include "QsLog/QsLogDest.h"
#include "QsLog/QsLogLevel.h"

#include <QDebug>
#include <QString>

#include <atomic>

namespace QsLogging {

class LoggerImpl;

// The one process-wide sink for every log statement.
class Logger
{
public:
    static Logger& singleton()
    {
        Logger* logger = instance.load(std::memory_order_acquire);
        return logger ? *logger : createSingleton();
    }
    static void destroySingleton();

    void setThreshold(LogLevel level);
    LogLevel threshold() const
    {
        return static_cast<LogLevel>(thresholdLevel.load(std::memory_order_relaxed));
    }

    void attachDestination(const DestinationRef& destination);
    void writeToDestinations(const QString& line, LogLevel level);

    static const char* levelName(LogLevel level);
    static LogLevel levelFromLine(const QString& line, bool* conversionSucceeded = nullptr);

    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

private:
    Logger();
    ~Logger();
    static Logger& createSingleton();

    static std::atomic<Logger*> instance;
    // Read on every log statement, so kept beside the pointer rather than behind it.
    std::atomic<int> thresholdLevel;
    LoggerImpl* d;
};

// The short-lived object behind one log statement: gathers the items, then
// commits one finished line when it is destroyed.
class LoggerHelper
{
public:
    explicit LoggerHelper(LogLevel level);
    ~LoggerHelper() noexcept(false);
    QDebug& out() { return stream; }

    LoggerHelper(const LoggerHelper&) = delete;
    LoggerHelper& operator=(const LoggerHelper&) = delete;

private:
    void commit();

    LogLevel logLevel;
    QString buffer;
    QDebug stream;
};

} // namespace QsLogging

// The log statement: the threshold is tested first, and a skipped statement
// evaluates none of its items.
#define QLOG_AT_LEVEL(level)                                                                       \
  if (QsLogging::Logger::singleton().threshold() > (level)) {                                      \
  } else                                                                                           \
    QsLogging::LoggerHelper(level).out()

#define QLOG_TRACE() QLOG_AT_LEVEL(QsLogging::Trace)
#define QLOG_DEBUG() QLOG_AT_LEVEL(QsLogging::Debug)
#define QLOG_INFO() QLOG_AT_LEVEL(QsLogging::Info)
#define QLOG_WARN() QLOG_AT_LEVEL(QsLogging::Warn)
#define QLOG_ERROR() QLOG_AT_LEVEL(QsLogging::Error)
#define QLOG_FATAL() QLOG_AT_LEVEL(QsLogging::Fatal)
