#pragma once

#include "QsLog/QsLogDest.h"

namespace QsLogging {

// Shows every line in the debugger output, followed by a line feed.
class DebugOutputDestination : public Destination
{
public:
    void write(const QString& message, LogLevel level) override;
    bool isUsable() override;
};

DestinationRef createDebugOutputDestination();

} // namespace QsLogging
