#pragma once

#include <QtGlobal>

class QString;

namespace QsLogging {

// Appends the local time now, "yyyy-MM-ddThh:mm:ss.zzz", to a line. The same
// text as formatting QDateTime::currentDateTime() with the line's timestamp
// format, at a fraction of the cost: the conversion to local time is made
// once a second for the whole process, and the milliseconds are appended.
void appendTimestamp(QString& line);

// How many seconds appendTimestamp has converted to local time in this
// process: one for each second in which lines were written, not one a line.
quint64 timestampConversions();

} // namespace QsLogging
