// A log destination that writes to a log file which can be emptied and opened
// afresh while the destination stays attached to the logger.
#pragma once

#include "QsLog/QsLogDest.h"

#include <QString>
#include <mutex>

class ReopenableFileDestination : public QsLogging::Destination
{
public:
    // Opens (and so empties) the file at once; it is never rotated.
    explicit ReopenableFileDestination(const QString& filePath);

    void write(const QString& message, QsLogging::LogLevel level) override;
    bool isUsable() override;

    // Closes the current file and opens the given one, emptying it. Lines
    // written meanwhile on other threads wait and then go to the new file.
    void reopen(const QString& filePath);

private:
    // The logger's lock is not held while reopen runs. A standard mutex, so
    // that ThreadSanitizer follows it (Qt's futex path is invisible to it).
    std::mutex lock;
    QsLogging::DestinationRef file;
};
