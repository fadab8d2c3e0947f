// The work both loggers do in bench_compare, and what it is set beside.
#pragma once

#include "bench/compare/InterleavedRounds.h"

#include <vector>

// A statement below the threshold (target: ours within 2x of spdlog's), and
// a line flushed to a file from one and from four threads (within 1.5x), set
// beside the extension's own line with its three destinations.
std::vector<Comparison> loggingComparisons();
