#pragma once

class QByteArray;

namespace QsLogging {

// Writes a trouble report of the log file to the standard error stream, as it
// stands: no line end is added. Never goes through the logger, whose lock may
// be held by the caller.
void reportFileError(const QByteArray& text);

} // namespace QsLogging
