/*
 * Times competing statement loops in short runs and prints, for each comparison, the median cost
 * per contender and the spread of the ratios between them. runInterleaved makes one measureRun per
 * contender in each round and files the result by contender, so that equal positions in the lists
 * belong to the same round. report relies on that pairing to divide round by round, and its count
 * of missed targets is summed into the return value. Runs never overlap, as each one joins its
 * threads and tears its contender down before the next begins.
 */
#include "bench/compare/InterleavedRounds.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Nanoseconds of wall time per statement: `threads` threads make statements
// for `milliseconds`, all started at once.
double measureRun(const Contender& contender, int threads, int milliseconds)
{
    contender.setUp();
    const std::atomic<bool> stopAtOnce{true};
    // The flag is already set, so the loop stops after its first batch; its count is dropped.
    contender.loop(stopAtOnce); // one batch: the file opened, the caches warm

    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::atomic<bool> stop{false};
    // Each worker writes only its own slot, and the slots are read after the joins, so they need
    // no lock.
    std::vector<long long> made(std::size_t(threads), 0);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            // Workers report in and spin until released, which keeps thread creation out of the
            // measured time.
            ready.fetch_add(1);
            while (!go.load(std::memory_order_acquire)) {
            }
            made[std::size_t(t)] = contender.loop(stop);
        });
    }
    while (ready.load() < threads) {
    }
    // Read before the release, so no counted statement can precede the start.
    const Clock::time_point start = Clock::now();
    go.store(true, std::memory_order_release);
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    stop.store(true, std::memory_order_relaxed);
    for (std::thread& worker : workers)
        worker.join();
    // Taken after the joins: batches finished after the stop are counted, so their time must be
    // too.
    const double elapsedNs = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    contender.tearDown();

    long long statements = 0;
    for (long long count : made)
        statements += count;
    // Wall time is divided by the statements of all threads together: four threads making 1000
    // each in 1 ms give 250 ns.
    return statements > 0 ? elapsedNs / double(statements) : 0;
}

// The value at fraction `p` of the sorted values.
double quantile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // Interpolates between neighbours: for 10, 20, 30, 40 and p = 0.25 the position is 0.75,
    // giving 17.5. At p = 1 the upper index is clamped to the last value.
    const double position = p * double(values.size() - 1);
    const std::size_t below = std::size_t(position);
    const std::size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (values[above] - values[below]) * (position - double(below));
}

int report(const Comparison& comparison, const std::vector<std::vector<double>>& nanoseconds)
{
    std::printf("\n%s\n  ns per statement, median of the rounds:", comparison.work.c_str());
    for (std::size_t c = 0; c < comparison.contenders.size(); ++c)
        std::printf("  %s %.1f", comparison.contenders[c].name.c_str(),
                    quantile(nanoseconds[c], 0.5));
    std::printf("\n");

    int missed = 0;
    for (const Ratio& ratio : comparison.ratios) {
        const std::vector<double>& over = nanoseconds[std::size_t(ratio.over)];
        const std::vector<double>& under = nanoseconds[std::size_t(ratio.under)];
        std::vector<double> ratios;
        // A run without statements is recorded as 0 and must not become a divisor.
        for (std::size_t round = 0; round < over.size(); ++round)
            ratios.push_back(under[round] > 0 ? over[round] / under[round] : 0);
        const double median = quantile(ratios, 0.5);
        const std::string name = comparison.contenders[std::size_t(ratio.over)].name + " / " +
                                 comparison.contenders[std::size_t(ratio.under)].name;
        std::printf(
            "  %-22s median %5.2f   spread: min %5.2f max %5.2f, middle half %5.2f to %5.2f",
            name.c_str(), median, quantile(ratios, 0), quantile(ratios, 1), quantile(ratios, 0.25),
            quantile(ratios, 0.75));
        // Ratios without a target are printed but cannot count as missed.
        if (ratio.target > 0) {
            const long within = std::count_if(ratios.begin(), ratios.end(),
                                              [&](double r) { return r <= ratio.target; });
            const bool met = median <= ratio.target;
            missed += met ? 0 : 1;
            std::printf(
                "\n  %-22s target: within %.1fx at the median: %s (%ld of %zu rounds within)", "",
                ratio.target, met ? "met" : "MISSED", within, ratios.size());
        }
        std::printf("\n  %-22s each round:", "");
        for (double r : ratios)
            std::printf(" %.2f", r);
        std::printf("\n");
    }
    std::fflush(stdout);
    return missed;
}

} // namespace

int runInterleaved(const std::vector<Comparison>& comparisons, const RoundSettings& settings)
{
    int missed = 0;
    for (const Comparison& comparison : comparisons) {
        const std::size_t count = comparison.contenders.size();
        std::vector<std::vector<double>> nanoseconds(count);
        for (int round = 0; round < settings.rounds; ++round) {
            // Each contender takes each place in the order equally often.
            for (std::size_t step = 0; step < count; ++step) {
                // With three contenders, round 0 runs 0, 1, 2 and round 1 runs 1, 2, 0.
                const std::size_t c = (std::size_t(round) + step) % count;
                nanoseconds[c].push_back(measureRun(comparison.contenders[c], comparison.threads,
                                                    settings.milliseconds));
            }
        }
        missed += report(comparison, nanoseconds);
    }
    return missed;
}
