// The logger as the extension sets it up, for measuring what one log line
// really costs: threshold Info and, in the extension's order, the debugger
// output, the log file and the functor that sends each line to the AIR
// application as a "LogEvent" (to the AIR runtime stand-in here).
//
// On this platform the debugger output is the standard error stream; for the
// object's lifetime that stream goes to a file beside the log file, so that
// each line costs the write it costs in a host whose standard error is a file,
// and the terminal stays readable.
#pragma once

#include <QString>

class ProductLogging
{
public:
    // Replaces the logger by a new one set up as the extension sets it up,
    // with the log file and the standard error file in `folder`.
    explicit ProductLogging(const QString& folder);
    // Destroys that logger (closing the log file) and gives the standard
    // error stream back.
    ~ProductLogging();

    ProductLogging(const ProductLogging&) = delete;
    ProductLogging& operator=(const ProductLogging&) = delete;

private:
    int savedStderr = -1;
};
