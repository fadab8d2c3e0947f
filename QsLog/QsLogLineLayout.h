// The layout of a finished log line, in one place:
//   "INFO  2026-12-24T12:00:00.000 Closing Mervak device... "
// the level name padded to five characters, a space, the 23-character local
// timestamp, a space, then the message (which ends with the space after its
// last item). The application reads the same layout: its facts are those of
// abi/MervakProtocol.h.
#pragma once

#include "abi/MervakProtocol.h"

namespace QsLogging {
namespace LineLayout {

// The local timestamp, in QDateTime's format notation.
inline constexpr const auto& timestampFormat = MervakProtocol::LogLine::TimestampFormat;

constexpr int LevelNameLength = MervakProtocol::LogLine::LevelNameLength;
constexpr int TimestampLength = MervakProtocol::LogLine::TimestampLength;
constexpr int MillisecondDigits = 3; // the timestamp's last characters
// Between the level name and the timestamp, and between the timestamp and the message.
constexpr char Separator = MervakProtocol::LogLine::Separator;

constexpr int TimestampOffset = LevelNameLength + 1;
constexpr int MessageOffset = TimestampOffset + TimestampLength + 1;

} // namespace LineLayout
} // namespace QsLogging
