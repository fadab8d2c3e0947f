/*
 * Passes log lines to a file destination that can be exchanged while in use; one mutex covers
 * every use of the pointer after construction, so a writer waits while it is being replaced.
 */
#include "bridge/ReopenableFileDestination_p.h"

#include "QsLog/QsLogDestFile.h"

namespace {

QsLogging::DestinationRef openLogFile(const QString& filePath)
{
    return QsLogging::createFileDestination(filePath, QsLogging::NoRotation, 0, 0);
}

} // namespace

ReopenableFileDestination::ReopenableFileDestination(const QString& filePath)
    : file(openLogFile(filePath))
{
}

void ReopenableFileDestination::write(const QString& message, QsLogging::LogLevel level)
{
    const std::lock_guard<std::mutex> locker(lock);
    file->write(message, level);
}

bool ReopenableFileDestination::isUsable()
{
    const std::lock_guard<std::mutex> locker(lock);
    return file->isUsable();
}

void ReopenableFileDestination::reopen(const QString& filePath)
{
    const std::lock_guard<std::mutex> locker(lock);
    // Assignment alone would open the new file first and let go of the old one afterwards.
    file.reset(); // close the old file before the same name is opened again
    file = openLogFile(filePath);
}
