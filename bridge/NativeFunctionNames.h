// The names of the nine native functions, in the order of the function table
// the context initializer hands to the runtime. The table, the demo host's
// script parser and the native function fuzz target all read this one list.
#pragma once

#include <array>
#include <cstddef>

// Positions in the function table.
enum NativeFunctionPosition : std::size_t
{
    GetVersionPosition,
    StartServicePosition,
    StopServicePosition,
    TurnOffRowsOfBacklightsPosition,
    SetBacklightIntensityPosition,
    SetKeyLEDStatePosition,
    SetLEDStatePosition,
    SetAllKeyLEDStatePosition,
    IsSupportedPosition,
};

constexpr std::array<const char*, 9> nativeFunctionNames = {
    "getVersion",
    "startService",
    "stopService",
    "turnOffRowsOfBacklights",
    "setBacklightIntensity",
    "setKeyLEDState",
    "setLEDState",
    "setAllKeyLEDState",
    "isSupported",
};
static_assert(IsSupportedPosition + 1 == nativeFunctionNames.size(),
              "one position for every native function name");
