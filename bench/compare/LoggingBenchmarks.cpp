// The same work for both libraries. A line reads, byte for byte in both:
//   "INFO  2026-01-31T12:34:56.789 Key 17 pressed \r\n"
// (level name, local timestamp with milliseconds, message, CR LF), and every
// line is flushed to the file before the statement returns.
//
// Beside it, what the same line costs in the extension, where it also goes to
// the debugger output and to the AIR application (QsLog/ProductLine).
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

void qsLogToFile(const benchmark::State&)
{
    QsLogging::Logger::destroySingleton();
    QsLogging::Logger& logger = QsLogging::Logger::singleton();
    logger.setThreshold(QsLogging::Info);
    logger.attachDestination(
        QsLogging::createFileDestination(logPath("qslog.txt"), QsLogging::NoRotation, 0, 0));
}

void qsLogDone(const benchmark::State&)
{
    QsLogging::Logger::destroySingleton(); // closes the file
}

void QsLogSkippedStatement(benchmark::State& state)
{
    int index = 0;
    for (auto _ : state) {
        QLOG_DEBUG() << "Key" << index << "pressed";
        benchmark::DoNotOptimize(++index);
    }
    state.SetItemsProcessed(state.iterations());
}

void QsLogFlushedFileLine(benchmark::State& state)
{
    int index = 0;
    for (auto _ : state) {
        QLOG_INFO() << "Key" << index << "pressed";
        ++index;
    }
    state.SetItemsProcessed(state.iterations());
}

// --- our logger as the extension sets it up ---------------------------------

std::unique_ptr<ProductLogging> productLogging;

void qsLogAsProduct(const benchmark::State&)
{
    productLogging = std::make_unique<ProductLogging>(logFolder());
}

void qsLogAsProductDone(const benchmark::State&)
{
    productLogging.reset();
}

// --- spdlog -----------------------------------------------------------------

std::shared_ptr<spdlog::logger> spdLogger;

void spdlogToFile(const benchmark::State&)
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

void spdlogDone(const benchmark::State&)
{
    spdLogger.reset();
}

void SpdlogSkippedStatement(benchmark::State& state)
{
    spdlog::logger& logger = *spdLogger;
    int index = 0;
    for (auto _ : state) {
        logger.debug("Key {} pressed ", index);
        benchmark::DoNotOptimize(++index);
    }
    state.SetItemsProcessed(state.iterations());
}

void SpdlogFlushedFileLine(benchmark::State& state)
{
    spdlog::logger& logger = *spdLogger;
    int index = 0;
    for (auto _ : state) {
        logger.info("Key {} pressed ", index);
        ++index;
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(QsLogSkippedStatement)
    ->Name("QsLog/SkippedStatement")
    ->Setup(qsLogToFile)
    ->Teardown(qsLogDone);
BENCHMARK(SpdlogSkippedStatement)
    ->Name("spdlog/SkippedStatement")
    ->Setup(spdlogToFile)
    ->Teardown(spdlogDone);

BENCHMARK(QsLogFlushedFileLine)
    ->Name("QsLog/FlushedFileLine")
    ->Setup(qsLogToFile)
    ->Teardown(qsLogDone)
    ->UseRealTime()
    ->Threads(1)
    ->Threads(4);
BENCHMARK(SpdlogFlushedFileLine)
    ->Name("spdlog/FlushedFileLine")
    ->Setup(spdlogToFile)
    ->Teardown(spdlogDone)
    ->UseRealTime()
    ->Threads(1)
    ->Threads(4);

// The same statement with the extension's three destinations.
BENCHMARK(QsLogFlushedFileLine)
    ->Name("QsLog/ProductLine")
    ->Setup(qsLogAsProduct)
    ->Teardown(qsLogAsProductDone)
    ->UseRealTime()
    ->Threads(1)
    ->Threads(4);
