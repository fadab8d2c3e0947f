// --hide-debug-output: the extension writes its debugger output to standard
// error (descriptor 2), where its own reports go too. While this object lives,
// descriptor 2 is a pipe, and a thread of its own passes on to the original
// standard error everything that comes through it except the debugger output
// (DebugOutputFilter). The host's own messages go to the original standard
// error directly.
#pragma once

#include <cstdio>
#include <thread>

class HiddenDebugOutput
{
public:
    HiddenDebugOutput() = default;
    // Puts descriptor 2 back and returns once everything written to the pipe
    // until then has been passed on.
    ~HiddenDebugOutput();
    HiddenDebugOutput(const HiddenDebugOutput&) = delete;
    HiddenDebugOutput& operator=(const HiddenDebugOutput&) = delete;

    // False, with standard error left as it was, when the pipe or the thread
    // cannot be made.
    bool start();
    // The original standard error, for the host's own messages (standard
    // error itself until start() succeeds).
    std::FILE* hostStream() const { return stream ? stream : stderr; }

private:
    // The reader: from the pipe's reading end to the original standard error.
    static void passOn(int from, int to);

    int original = -1;           // the original standard error
    std::FILE* stream = nullptr; // on `original`
    std::thread reader;
};
