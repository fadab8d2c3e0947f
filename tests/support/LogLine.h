// Reading finished log lines, in the layout the logger writes them
// (QsLog/QsLogLineLayout.h):
//   "INFO  2026-12-24T12:00:00.000 Closing Mervak device... "
#pragma once

#include "QsLog/QsLogLineLayout.h"

#include <QLatin1Char>
#include <QString>

namespace LogLine {

using namespace QsLogging::LineLayout;

inline QString levelName(const QString& line)
{
    return line.left(LevelNameLength);
}

inline QString timestamp(const QString& line)
{
    return line.mid(TimestampOffset, TimestampLength);
}

// The timestamp's format, for QDateTime.
inline QString timestampFormat()
{
    return QString::fromLatin1(QsLogging::LineLayout::timestampFormat);
}

inline QString message(const QString& line)
{
    return line.mid(MessageOffset);
}

// The line without its timestamp: "INFO  Closing Mervak device... ".
inline QString levelAndMessage(const QString& line)
{
    return levelName(line) + QLatin1Char(Separator) + message(line);
}

} // namespace LogLine
