// The extension's log lines as the application receives them: "LogEvent"
// status events whose level is "Message=" followed by the line. Header only
// and without Qt, for every program that hosts the extension.
#pragma once

#include "standins/air/AirStandin.h"

#include <cstddef>
#include <string>
#include <vector>

namespace LogEvents {

// The log line an event carries; false for any other event.
inline bool lineOf(const AirStandin::StatusEvent& event, std::string* line)
{
    static const std::string prefix = "Message=";
    if (event.code != "LogEvent" || event.level.compare(0, prefix.size(), prefix) != 0)
        return false;
    *line = event.level.substr(prefix.size());
    return true;
}

// The log lines among `events` from position `from` on, in their order.
inline std::vector<std::string> lines(const std::vector<AirStandin::StatusEvent>& events,
                                      std::size_t from = 0)
{
    std::vector<std::string> found;
    std::string line;
    for (std::size_t i = from; i < events.size(); ++i) {
        if (lineOf(events[i], &line))
            found.push_back(line);
    }
    return found;
}

} // namespace LogEvents
