/*
 * Hands each finished line to writeDebugOutputLine and keeps no state of its own.
 */
#include "QsLog/QsLogDestConsole.h"

#include "QsLog/QsLogDebugOutput_p.h"

namespace QsLogging {

void DebugOutputDestination::write(const QString& message, LogLevel)
{
    writeDebugOutputLine(message);
}

bool DebugOutputDestination::isUsable()
{
    // No opening step here that could fail.
    return true;
}

DestinationRef createDebugOutputDestination()
{
    return DestinationRef(new DebugOutputDestination);
}

} // namespace QsLogging
