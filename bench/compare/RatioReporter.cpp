/*
 * Keeps one time per benchmark name while runs are reported, then prints two comparison tables at
 * the end. ReportRuns fills the map in nanoseconds, so results measured in different units can be
 * divided by each other. Finalize looks up both libraries' entries for each target, counts the
 * ratios over their limit, and hands on to printProductLines, which reads the same map. The count
 * of missed targets is therefore meaningful only after Finalize.
 */
#include "RatioReporter.h"

#include <cstdio>

#include <unistd.h>

namespace {

double toNanoseconds(double value, benchmark::TimeUnit unit)
{
    switch (unit) {
    case benchmark::kNanosecond:
        return value;
    case benchmark::kMicrosecond:
        return value * 1e3;
    case benchmark::kMillisecond:
        return value * 1e6;
    case benchmark::kSecond:
        return value * 1e9;
    }
    // Reached only by a value outside the listed units, which passes unscaled.
    return value;
}

} // namespace

RatioReporter::RatioReporter(std::vector<Target> targets, std::vector<ProductLine> productLines)
    : benchmark::ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular),
      targets(std::move(targets)), productLines(std::move(productLines))
{
}

// The pointer refers into the map; null means that no successful run was recorded under that name.
const double* RatioReporter::find(const std::string& name) const
{
    const auto it = nanosecondsPerItem.find(name);
    return it == nanosecondsPerItem.end() ? nullptr : &it->second;
}

void RatioReporter::ReportRuns(const std::vector<Run>& runs)
{
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        // Failed runs and aggregates such as a mean are left out; among runs sharing one name, the
        // last one stays.
        if (run.error_occurred || run.run_type != Run::RT_Iteration)
            continue;
        // Wall time per line over all threads of the run.
        nanosecondsPerItem[run.benchmark_name()] =
            toNanoseconds(run.GetAdjustedRealTime(), run.time_unit);
    }
}

void RatioReporter::Finalize()
{
    ConsoleReporter::Finalize();
    std::printf("\n%-36s %12s %12s %8s %8s\n", "work", "QsLog ns", "spdlog ns", "ratio", "target");
    for (const Target& target : targets) {
        const auto ours = nanosecondsPerItem.find("QsLog/" + target.work);
        const auto theirs = nanosecondsPerItem.find("spdlog/" + target.work);
        // A pair with a side missing gets its row but does not count as missed.
        if (ours == nanosecondsPerItem.end() || theirs == nanosecondsPerItem.end()) {
            std::printf("%-36s %12s\n", target.work.c_str(), "not run");
            continue;
        }
        // 120 ns against 100 ns gives 1.20, which is met under a limit of 1.5 and missed under
        // 1.0.
        const double ratio = ours->second / theirs->second;
        const bool met = ratio <= target.maxRatio;
        if (!met)
            ++missed;
        std::printf("%-36s %12.2f %12.2f %8.2f %7.1fx %s\n", target.work.c_str(), ours->second,
                    theirs->second, ratio, target.maxRatio, met ? "met" : "MISSED");
    }
    printProductLines();
    std::fflush(stdout);
}

void RatioReporter::printProductLines() const
{
    std::printf("\n%-36s %12s %12s %8s %12s %8s\n", "extension's line", "ns", "QsLog file", "ratio",
                "spdlog file", "ratio");
    for (const ProductLine& line : productLines) {
        const double* product = find("QsLog/" + line.work);
        const double* ours = find("QsLog/" + line.fileLine);
        const double* theirs = find("spdlog/" + line.fileLine);
        if (!product || !ours || !theirs) {
            std::printf("%-36s %12s\n", line.work.c_str(), "not run");
            continue;
        }
        std::printf("%-36s %12.2f %12.2f %8.2f %12.2f %8.2f\n", line.work.c_str(), *product, *ours,
                    *product / *ours, *theirs, *product / *theirs);
    }
}
