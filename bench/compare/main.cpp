// bench_compare: our logger and spdlog side by side; see bench/README.md.
#include "RatioReporter.h"

#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter(
        {
            {"SkippedStatement", 2.0},
            {"FlushedFileLine/real_time/threads:1", 1.5},
            {"FlushedFileLine/real_time/threads:4", 1.5},
        },
        {
            {"ProductLine/real_time/threads:1", "FlushedFileLine/real_time/threads:1"},
            {"ProductLine/real_time/threads:4", "FlushedFileLine/real_time/threads:4"},
        });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
