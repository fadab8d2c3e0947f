// Reads host script lines: one step a line, '#' starts a comment, blank lines
// are skipped. A bad line yields the line number and what was expected.
#pragma once

#include "host/ScriptStep.h"

#include <string>
#include <vector>

struct ParsedLine
{
    bool ok = true;      // false: `error` says why
    bool isStep = false; // false for blank and comment-only lines
    ScriptStep step;
    std::string error; // "line 3: expected ..."
};

class ScriptParser
{
public:
    static ParsedLine parseLine(const std::string& line, int lineNumber);

    // Every step with an example, for --help.
    static std::string stepHelp();

    static constexpr int DefaultExpectTimeoutMs = 1000;
    static constexpr int MaxMilliseconds = 600000;
};
