#include "standins/air/EventRecord_p.h"

namespace AirStandin {

EventRecord& EventRecord::instance()
{
    static EventRecord record;
    return record;
}

void EventRecord::add(FREContext context, const char* code, const char* level)
{
    StatusEvent event;
    event.context = context;
    event.code = code;
    event.level = level;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Stamped under the lock, so that restart() cannot move the start meanwhile and stamps in
        // the record never run backwards.
        event.millisecondsSinceReset =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        if (recording) {
            record.push_back(event);
            added.notify_all();
        }
    }
    std::lock_guard<std::recursive_mutex> lock(listenerMutex);
    if (listener) {
        std::shared_ptr<Listener> current = listener; // survives a replacement from inside
        (*current)(event);
    }
}

std::vector<StatusEvent> EventRecord::events() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return record;
}

std::size_t EventRecord::count() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return record.size();
}

void EventRecord::clear()
{
    std::lock_guard<std::mutex> lock(mutex);
    record.clear();
}

// Events already recorded are scanned before any waiting, so a time-out of zero or less is a plain
// check.
long EventRecord::waitFor(const std::function<bool(const StatusEvent&)>& matches, int timeoutMs,
                          std::size_t from, StatusEvent* found) const
{
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    std::unique_lock<std::mutex> lock(mutex);
    std::size_t next = from;
    for (;;) {
        // A clear() while waiting starts the scan again from `from`.
        if (next > record.size())
            next = from;
        for (; next < record.size(); ++next) {
            if (matches(record[next])) {
                if (found)
                    *found = record[next];
                return long(next);
            }
        }
        // Every wake-up, even a spurious one, leads to another scan from `next`. A time-out ends
        // the wait only when nothing is left unscanned, so an event that arrives right at the
        // deadline is still tested.
        if (added.wait_until(lock, deadline) == std::cv_status::timeout && next >= record.size())
            return -1;
    }
}

void EventRecord::setListener(std::function<void(const StatusEvent&)> newListener)
{
    std::lock_guard<std::recursive_mutex> lock(listenerMutex);
    // An empty function is stored as a null pointer, which add() takes as no listener.
    listener = newListener ? std::make_shared<Listener>(std::move(newListener)) : nullptr;
}

void EventRecord::setRecording(bool on)
{
    std::lock_guard<std::mutex> lock(mutex);
    recording = on;
}

void EventRecord::restart()
{
    std::lock_guard<std::mutex> lock(mutex);
    record.clear();
    recording = true;
    start = std::chrono::steady_clock::now();
}

} // namespace AirStandin
