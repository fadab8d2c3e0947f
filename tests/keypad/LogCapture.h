#pragma once

#include "QsLog/QsLog.h"

#include <QString>
#include <QVector>

// Every log line the process writes, as the destinations receive it. The
// capture is attached to the logger once per process; the threshold is Trace
// unless a test lowers it.
namespace LogCapture {

struct Line
{
    QsLogging::LogLevel level;
    QString message;   // the line after the level name and the timestamp
};

void install();
void clear();
QVector<Line> lines();
// Position of the first line at or after `from` with this level and message,
// or -1.
int indexOf(QsLogging::LogLevel level, const QString& message, int from = 0);
// Lines whose message starts with `prefix`.
QVector<Line> linesStartingWith(const QString& prefix);

} // namespace LogCapture
