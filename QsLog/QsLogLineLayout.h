// The layout of a finished log line, in one place:
//   "INFO  2026-12-24T12:00:00.000 Closing Mervak device... "
// the level name padded to five characters, a space, the 23-character local
// timestamp, a space, then the message (which ends with the space after its
// last item).
#pragma once

namespace QsLogging {
namespace LineLayout {

// The local timestamp, in QDateTime's format notation.
constexpr char timestampFormat[] = "yyyy-MM-ddThh:mm:ss.zzz";

constexpr int LevelNameLength = 5;
constexpr int TimestampLength = int(sizeof timestampFormat) - 1;
constexpr int MillisecondDigits = 3; // the timestamp's last characters
// Between the level name and the timestamp, and between the timestamp and the message.
constexpr char Separator = ' ';

constexpr int TimestampOffset = LevelNameLength + 1;
constexpr int MessageOffset = TimestampOffset + TimestampLength + 1;

} // namespace LineLayout
} // namespace QsLogging
