// Runs competing loggers on the same work round by round, one after the
// other within each round and in a rotating order, so that a change of the
// machine's load between rounds reaches all of them alike; a ratio is taken
// within each round, then summarised over the rounds.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

// Makes statements until `stop` is set, at least one batch of them; returns
// how many it made.
using StatementLoop = long long (*)(const std::atomic<bool>& stop);

// The loop for one kind of statement, with the statement inlined: a call
// through a pointer would cost more than a skipped statement itself. The
// flag is looked at after every batch of `Batch` statements.
template <void (*Statement)(int index), int Batch = 64>
long long statementsUntil(const std::atomic<bool>& stop)
{
    int index = 0;
    do {
        for (int i = 0; i < Batch; ++i)
            Statement(index++);
    } while (!stop.load(std::memory_order_relaxed));
    return index;
}

struct Contender
{
    std::string name;
    std::function<void()> setUp;    // before each of its runs, off the clock
    std::function<void()> tearDown; // after each of its runs, off the clock
    StatementLoop loop;             // on each of the run's threads
};

struct Ratio
{
    int over = 0; // contenders[over] / contenders[under]
    int under = 1;
    double target = 0; // the median must not exceed it; 0: no target
};

struct Comparison
{
    std::string work;
    int threads = 1;
    std::vector<Contender> contenders;
    std::vector<Ratio> ratios;
};

struct RoundSettings
{
    int rounds = 21;
    int milliseconds = 100; // the length of each contender's run in a round
};

// Runs every comparison and prints its report; the number of targets missed.
int runInterleaved(const std::vector<Comparison>& comparisons, const RoundSettings& settings);
