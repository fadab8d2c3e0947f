// Cost of log statements: one below the threshold, lines that reach a log file
// (flushed per line) from one thread and from four at once, and the same lines
// with the extension's three destinations (debugger output, log file, AIR
// application).
#include "QsLog/QsLog.h"
#include "QsLog/QsLogDestFile.h"
#include "bench/common/MachineLoad.h"
#include "bench/common/ProductLogging.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

using namespace QsLogging;

namespace {

// Points to a local of main, which sets it before the benchmarks run; the setup functions
// dereference it unchecked.
QTemporaryDir* folder = nullptr;

void fileLogger(const benchmark::State&)
{
    // Google Benchmark calls the setup before every run, also the short ones that find the
    // iteration count. Without a new logger each time, one more file destination would be attached
    // per run and lines would be written several times.
    Logger::destroySingleton();
    Logger& logger = Logger::singleton();
    logger.setThreshold(Info);
    logger.attachDestination(
        createFileDestination(folder->filePath("bench.log"), NoRotation, 0, 0));
}

void fileLoggerDone(const benchmark::State&)
{
    Logger::destroySingleton(); // closes the file
}

// Global because setup and teardown get only a const State, through which they cannot hand an
// object to each other.
std::unique_ptr<ProductLogging> productLogging;

void productLogger(const benchmark::State&)
{
    productLogging = std::make_unique<ProductLogging>(folder->path());
}

void productLoggerDone(const benchmark::State&)
{
    productLogging.reset();
}

void SkippedStatement(benchmark::State& state)
{
    int evaluated = 0;
    for (auto _ : state) {
        // The macro tests the threshold before the stream expression, so with Info set the
        // increment is not reached either.
        QLOG_TRACE() << "key pressed" << ++evaluated;
        benchmark::ClobberMemory();
    }
    if (evaluated != 0)
        state.SkipWithError("a skipped statement evaluated its items");
}

void LogLine(benchmark::State& state)
{
    // Local to each thread: with four threads, each counts from 1 and the same KeyIndex occurs in
    // up to four lines.
    int index = 0;
    for (auto _ : state)
        QLOG_INFO() << "key pressed"
                    << "KeyIndex=" << ++index;
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(SkippedStatement)->Setup(fileLogger)->Teardown(fileLoggerDone);
BENCHMARK(LogLine)->Name("LineToFile")->Setup(fileLogger)->Teardown(fileLoggerDone);
// Threads waiting for the logger's lock use no CPU time, so the rate is taken from the wall clock.
BENCHMARK(LogLine)
    ->Name("LineToFile")
    ->Setup(fileLogger)
    ->Teardown(fileLoggerDone)
    ->Threads(4)
    ->UseRealTime();
BENCHMARK(LogLine)->Name("ProductLine")->Setup(productLogger)->Teardown(productLoggerDone);
BENCHMARK(LogLine)
    ->Name("ProductLine")
    ->Setup(productLogger)
    ->Teardown(productLoggerDone)
    ->Threads(4)
    ->UseRealTime();

int main(int argc, char** argv)
{
    QTemporaryDir logFolder;
    if (!logFolder.isValid()) {
        std::fprintf(stderr, "no temporary folder for the log file\n");
        return 1;
    }
    // Must precede the run; the folder itself is deleted when main returns, after the last
    // teardown.
    folder = &logFolder;

    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows from argv, so whatever remains is unknown.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    MachineLoad::printLoad("bench_logging", "at the start");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    MachineLoad::printLoad("bench_logging", "at the end");
    return 0;
}
