// The same work for both libraries. A line reads, byte for byte in both:
//   "INFO  2026-01-31T12:34:56.789 Key 17 pressed \r\n"
// (level name, local timestamp with milliseconds, message, CR LF), and every
// line is flushed to the file before the statement returns.
//
// Beside it, what the same line costs in the extension, where it also goes to
// the debugger output and to the AIR application (ProductLogging).
#include "bench/compare/Contenders.h"

#include "QsLog/QsLog.h"
#include "QsLog/QsLogDestFile.h"
#include "bench/common/ProductLogging.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <memory>

namespace {

QString logFolder()
{
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/bench_compare-XXXXXX"));
    return folder.path();
}

QString logPath(const char* name)
{
    return QDir(logFolder()).filePath(QString::fromLatin1(name));
}

// --- our logger -------------------------------------------------------------

void qsLogToFile()
{
    QsLogging::Logger::destroySingleton();
    QsLogging::Logger& logger = QsLogging::Logger::singleton();
    logger.setThreshold(QsLogging::Info);
    logger.attachDestination(
        QsLogging::createFileDestination(logPath("qslog.txt"), QsLogging::NoRotation, 0, 0));
}

void qsLogDone()
{
    QsLogging::Logger::destroySingleton(); // closes the file
}

void qsLogSkippedStatement(int index)
{
    QLOG_DEBUG() << "Key" << index << "pressed";
    benchmark::DoNotOptimize(index);
}

void qsLogLine(int index)
{
    QLOG_INFO() << "Key" << index << "pressed";
}

// --- our logger as the extension sets it up ---------------------------------

std::unique_ptr<ProductLogging> productLogging;

void qsLogAsProduct()
{
    productLogging = std::make_unique<ProductLogging>(logFolder());
}

void qsLogAsProductDone()
{
    productLogging.reset();
}

// --- spdlog -----------------------------------------------------------------

std::shared_ptr<spdlog::logger> spdLogger;

void spdlogToFile()
{
    auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(
        logPath("spdlog.txt").toStdString(), true);
    spdLogger = std::make_shared<spdlog::logger>("bench", sink);
    // spdlog's "info" and "debug" in upper case, padded to five like ours.
    auto formatter = std::make_unique<spdlog::pattern_formatter>(
        "%-5!L %Y-%m-%dT%H:%M:%S.%e %v", spdlog::pattern_time_type::local, "\r\n");
    spdLogger->set_formatter(std::move(formatter));
    spdLogger->set_level(spdlog::level::info);
    spdLogger->flush_on(spdlog::level::trace); // after every line
}

void spdlogDone()
{
    spdLogger.reset();
}

void spdlogSkippedStatement(int index)
{
    spdLogger->debug("Key {} pressed ", index);
    benchmark::DoNotOptimize(index);
}

void spdlogLine(int index)
{
    spdLogger->info("Key {} pressed ", index);
}

} // namespace

std::vector<Comparison> loggingComparisons()
{
    const Contender qsLogSkipped{"QsLog", qsLogToFile, qsLogDone,
                                 statementsUntil<qsLogSkippedStatement, 4096>};
    const Contender spdlogSkipped{"spdlog", spdlogToFile, spdlogDone,
                                  statementsUntil<spdlogSkippedStatement, 4096>};
    const Contender qsLogFile{"QsLog", qsLogToFile, qsLogDone, statementsUntil<qsLogLine>};
    const Contender spdlogFile{"spdlog", spdlogToFile, spdlogDone, statementsUntil<spdlogLine>};
    // The same statement, with the extension's three destinations.
    const Contender extension{"extension", qsLogAsProduct, qsLogAsProductDone,
                              statementsUntil<qsLogLine>};
    const std::vector<Ratio> fileLineRatios{{0, 1, 1.5}, {2, 0, 0}, {2, 1, 0}};

    return {
        {"skipped statement", 1, {qsLogSkipped, spdlogSkipped}, {{0, 1, 2.0}}},
        {"flushed file line, one thread", 1, {qsLogFile, spdlogFile, extension}, fileLineRatios},
        {"flushed file line, four threads (wall time per line)",
         4,
         {qsLogFile, spdlogFile, extension},
         fileLineRatios},
    };
}
