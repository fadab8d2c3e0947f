// The host's terminal output. Status events arrive on the extension's threads
// while the script runs on the main thread, so every line is written whole,
// under one lock. With JSON output the events alone go to standard output and
// everything else to standard error.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string>

class HostOutput
{
public:
    explicit HostOutput(bool json) : m_json(json) {}

    // Where error() and, with JSON output, the notes go (standard error unless set).
    void setErrorStream(std::FILE* stream) { m_errorStream = stream; }

    void event(double milliseconds, const std::string& code, const std::string& level);
    // Waits until `count` events have been printed, so that what the script
    // prints next comes after them. False on time-out.
    bool waitForPrintedEvents(std::size_t count, int timeoutMs);
    void note(const std::string& text);   // host messages; may span lines
    void error(const std::string& text);  // always standard error
    void prompt(const std::string& text); // no line end

private:
    void write(bool toError, const std::string& text);

    std::mutex m_lock;
    std::condition_variable m_printed;
    std::size_t m_printedEvents = 0;
    bool m_json;
    std::FILE* m_errorStream = stderr;
};
