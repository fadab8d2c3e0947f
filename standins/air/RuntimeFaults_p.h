// The fault switches of the AIR runtime stand-in: the result that object
// creation, conversion and dispatch return instead of FRE_OK. Thread-safe.
#pragma once

#include "abi/FreRuntime.h"

#include <atomic>
#include <cstddef>

namespace AirStandin {

struct RuntimeFaults
{
    static RuntimeFaults& instance();

    std::atomic<int> creation{FRE_OK};
    std::atomic<int> conversion{FRE_OK};
    std::atomic<int> dispatch{FRE_OK};
    std::atomic<std::size_t> refusedDispatches{0};

    void clear();
};

} // namespace AirStandin
