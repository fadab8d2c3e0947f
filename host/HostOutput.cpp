/*
 * Sends events, notes, errors and prompts to standard output or the error stream, each in one
 * locked write. Events are also counted after they are written, which is what a waiting script
 * thread relies on.
 */
#include "host/HostOutput.h"

#include "host/EventText.h"

#include <chrono>

void HostOutput::event(double milliseconds, const std::string& code, const std::string& level)
{
    write(false, (m_json ? EventText::jsonLine(milliseconds, code, level)
                         : EventText::humanLine(milliseconds, code, level)) +
                     '\n');
    {
        // Taken anew because write() locks the same non-recursive mutex; holding it across that
        // call would deadlock.
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_printedEvents;
    }
    m_printed.notify_all();
}

bool HostOutput::waitForPrintedEvents(std::size_t count, int timeoutMs)
{
    // The count is a total since construction, not a number of further events, so a total already
    // reached returns at once.
    std::unique_lock<std::mutex> guard(m_lock);
    return m_printed.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                              [this, count] { return m_printedEvents >= count; });
}

void HostOutput::note(const std::string& text)
{
    write(m_json, text.empty() || text.back() != '\n' ? text + '\n' : text);
}

void HostOutput::error(const std::string& text)
{
    write(true, text + '\n');
}

void HostOutput::prompt(const std::string& text)
{
    write(m_json, text);
}

void HostOutput::write(bool toError, const std::string& text)
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::FILE* stream = toError ? m_errorStream : stdout;
    std::fwrite(text.data(), 1, text.size(), stream);
    // Flushed each time, so that a prompt without a line end shows at once.
    std::fflush(stream);
}
