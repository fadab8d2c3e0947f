/*
 * Puts a pipe in the place of descriptor 2 and filters what comes through it on a reader thread.
 * Starting duplicates the original standard error, starts the reader and only then redirects the
 * descriptor; the destructor undoes this in reverse. The reader ends when the pipe has no writer
 * left, so both the failure path and the destructor close the writing end before they join.
 */
#include "host/HiddenDebugOutput.h"

#include "host/DebugOutputFilter.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <system_error>
#include <unistd.h>

namespace {

void writeAll(int to, const std::string& text)
{
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(to, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // standard error is gone: nothing to tell anyone
        // A pipe or terminal may take only part of the text; the loop goes on from there.
        written += static_cast<std::size_t>(n);
    }
}

} // namespace

bool HiddenDebugOutput::start()
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return false;
    const int saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    std::FILE* savedStream = saved >= 0 ? ::fdopen(saved, "w") : nullptr;
    bool started = savedStream != nullptr;
    if (started) {
        try {
            // From here the reader owns the pipe's reading end and closes it itself; the failure
            // path closes it only when no thread was started.
            reader = std::thread(passOn, ends[0], saved);
        } catch (const std::system_error&) {
            started = false;
        }
    }
    if (!started || ::dup2(ends[1], STDERR_FILENO) < 0) {
        ::close(ends[1]);
        if (reader.joinable())
            reader.join(); // ends at once: the pipe has no writer left
        else
            ::close(ends[0]);
        if (savedStream)
            std::fclose(savedStream);
        else if (saved >= 0)
            ::close(saved);
        return false;
    }
    ::close(ends[1]);
    original = saved;
    stream = savedStream;
    return true;
}

HiddenDebugOutput::~HiddenDebugOutput()
{
    if (!stream)
        return;
    // Text still buffered in stderr must enter the pipe before the descriptor is switched back, or
    // it would miss the filter.
    std::fflush(stderr);
    // The pipe's last writer goes: the reader passes on what is left and ends.
    ::dup2(original, STDERR_FILENO);
    reader.join();
    // Closed only after the join, since the reader writes to the same descriptor.
    std::fclose(stream);
}

void HiddenDebugOutput::passOn(int from, int to)
{
    DebugOutputFilter filter;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        writeAll(to, filter.take(buffer, static_cast<std::size_t>(n)));
    }
    writeAll(to, filter.finish());
    ::close(from);
}
