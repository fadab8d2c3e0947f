/*
 * Picks a percentile by nearest rank without a full sort; five values at 0.5 give rank 2, the
 * third smallest.
 */
#include "bench/keypress/LatencyClock.h"

#include <algorithm>

double percentile(std::vector<double>& values, double p)
{
    if (values.empty())
        return 0;
    const std::size_t rank =
        std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5));
    std::nth_element(values.begin(), values.begin() + long(rank), values.end());
    return values[rank];
}
