// The layout of a finished log line, in one place: the level name padded to
// five characters, a space, the 23-character timestamp, a space, the message.
//   "INFO  2026-12-24T12:00:00.000 Closing Mervak device... "
#pragma once

#include <QLatin1Char>
#include <QString>

namespace LogLine {

constexpr int LevelNameLength = 5;
constexpr int TimestampLength = 23;
// Where the message starts.
constexpr int MessageOffset = LevelNameLength + 1 + TimestampLength + 1;

inline QString levelName(const QString& line)
{
    return line.left(LevelNameLength);
}

inline QString message(const QString& line)
{
    return line.mid(MessageOffset);
}

// The line without its timestamp: "INFO  Closing Mervak device... ".
inline QString levelAndMessage(const QString& line)
{
    return levelName(line) + QLatin1Char(' ') + message(line);
}

} // namespace LogLine
