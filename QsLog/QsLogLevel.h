#pragma once

namespace QsLogging {

// The level of a log statement. Every level's name is five characters long
// (Logger::levelName); Off, as threshold, silences every statement.
enum LogLevel
{
    Trace = 0,
    Debug = 1,
    Info = 2,
    Warn = 3,
    Error = 4,
    Fatal = 5,
    Off = 6
};

} // namespace QsLogging
