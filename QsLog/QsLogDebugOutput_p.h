#pragma once

class QString;

namespace QsLogging {

// Shows one line and a line feed in the platform's debugger output: the
// Windows debugger, elsewhere the standard error stream.
void writeDebugOutputLine(const QString& line);

} // namespace QsLogging
