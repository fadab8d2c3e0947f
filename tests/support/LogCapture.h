#pragma once

#include "QsLog/QsLog.h"

#include <QString>
#include <QStringList>
#include <QVector>

// Every log line the process writes, from whichever thread wrote it, as the
// destinations receive it. The capture is attached to the logger once per
// process and leaves the threshold alone.
namespace LogCapture {

struct Line
{
    QsLogging::LogLevel level;
    QString message; // the line after the level name and the timestamp
};

void attach();
// Attaches the capture to `logger` itself: for a test that makes the logger
// afresh (Logger::destroySingleton) and so needs the capture again.
void attachTo(QsLogging::Logger& logger);
void clear();
QVector<Line> lines();
// The lines as level name and message, timestamp left out, in order:
// "INFO  Closing Mervak device... ".
QStringList messages();
// Lines whose level name and message are `levelAndMessage`.
int count(const QString& levelAndMessage);
// Position of the first line at or after `from` with this level and message,
// or -1.
int indexOf(QsLogging::LogLevel level, const QString& message, int from = 0);
// Lines whose message starts with `prefix`.
QVector<Line> linesStartingWith(const QString& prefix);

} // namespace LogCapture
