// The record of accepted status events, the wait for a matching one, and the
// event listener. Thread-safe.
#pragma once

#include "standins/air/AirStandin.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace AirStandin {

class EventRecord
{
public:
    static EventRecord& instance();

    // Records the event (stamped with the time since the last restart) and
    // passes it to the listener, on the calling thread.
    void add(FREContext context, const char* code, const char* level);
    std::vector<StatusEvent> events() const;
    std::size_t count() const;
    void clear();
    long waitFor(const std::function<bool(const StatusEvent&)>& matches, int timeoutMs,
                 std::size_t from, StatusEvent* found) const;
    void setListener(std::function<void(const StatusEvent&)> listener);
    void setRecording(bool on);
    // Clears the record, turns recording on and restarts the clock.
    void restart();

private:
    using Listener = std::function<void(const StatusEvent&)>;

    mutable std::mutex mutex;
    mutable std::condition_variable added;
    std::vector<StatusEvent> record;
    bool recording = true;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

    // The listener is called under its own lock, so that replacing it waits
    // for a call in progress; recursive, so that a listener may replace itself.
    std::recursive_mutex listenerMutex;
    std::shared_ptr<Listener> listener;
};

} // namespace AirStandin
