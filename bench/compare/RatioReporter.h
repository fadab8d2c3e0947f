#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

// The console report, followed by a table that sets each "QsLog/..." result
// beside the "spdlog/..." result of the same name, with the ratio ours / theirs
// and the target it has to meet.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    struct Target
    {
        std::string work;   // the name after the library prefix
        double maxRatio;
    };

    explicit RatioReporter(std::vector<Target> targets);

    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

    // 0 when every target was met.
    int missedTargets() const { return missed; }

private:
    std::vector<Target> targets;
    std::map<std::string, double> nanosecondsPerItem;   // by full benchmark name
    int missed = 0;
};
