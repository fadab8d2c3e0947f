#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

// The console report, followed by a table that sets each "QsLog/..." result
// beside the "spdlog/..." result of the same name, with the ratio ours / theirs
// and the target it has to meet; then a table that sets each line the
// extension writes beside the file-only line of both libraries.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    struct Target
    {
        std::string work; // the name after the library prefix
        double maxRatio;
    };

    struct ProductLine
    {
        std::string work;     // the extension's line, after "QsLog/"
        std::string fileLine; // the file-only line it is set beside, after either prefix
    };

    RatioReporter(std::vector<Target> targets, std::vector<ProductLine> productLines);

    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

    // 0 when every target was met.
    int missedTargets() const { return missed; }

private:
    const double* find(const std::string& name) const;
    void printProductLines() const;

    std::vector<Target> targets;
    std::vector<ProductLine> productLines;
    std::map<std::string, double> nanosecondsPerItem; // by full benchmark name
    int missed = 0;
};
