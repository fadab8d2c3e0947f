// Cost of log statements: one below the threshold, and lines that reach a log
// file (flushed per line) from one thread and from four at once.
#include "QsLog/QsLog.h"
#include "QsLog/QsLogDest.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace QsLogging;

static void SkippedStatement(benchmark::State& state)
{
    int evaluated = 0;
    for (auto _ : state) {
        QLOG_TRACE() << "key pressed" << ++evaluated;
        benchmark::ClobberMemory();
    }
    if (evaluated != 0)
        state.SkipWithError("a skipped statement evaluated its items");
}
BENCHMARK(SkippedStatement);

static void LineToFile(benchmark::State& state)
{
    int index = 0;
    for (auto _ : state)
        QLOG_INFO() << "key pressed" << "KeyIndex=" << ++index;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(LineToFile);
BENCHMARK(LineToFile)->Threads(4)->UseRealTime();

int main(int argc, char** argv)
{
    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "no temporary folder for the log file\n");
        return 1;
    }
    Logger& logger = Logger::singleton();
    logger.setThreshold(Info);
    logger.attachDestination(createFileDestination(folder.filePath("bench.log"), NoRotation, 0, 0));

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Logger::destroySingleton();
    return 0;
}
