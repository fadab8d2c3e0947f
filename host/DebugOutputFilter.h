// What --hide-debug-output keeps of the extension's standard error stream. The
// extension writes its debugger output there, one log line at a time
// ("INFO  2026-12-24T12:00:00.000 Closing Mervak device... "), and its own
// reports too, such as "QsLog: could not write log file ...", which end with
// no line end of their own. The filter drops the log lines and passes on
// everything else, a report cut off from a log line that follows it on the
// same line ending with a line end of its own.
#pragma once

#include <cstddef>
#include <string>

class DebugOutputFilter
{
public:
    // The next bytes of the stream; returns what is to be passed on now. A
    // line is passed on once its end has come.
    std::string take(const char* data, std::size_t size);
    // The end of the stream: what is left of an unfinished line.
    std::string finish();

private:
    std::string passedPartOf(const std::string& line) const;

    std::string pending; // the unfinished line so far
};
