#pragma once

#include "QsLog/QsLogDest.h"
#include "QsLog/QsLogFile.h"
#include "QsLog/QsLogRotation.h"

#include <QElapsedTimer>

class QTextCodec;

namespace QsLogging {

// Writes every line to a UTF-8 text file, each ended by CR LF, in one write
// at the end of the file, so that another process writing the same file
// neither overwrites it nor is overwritten; the rotation policy moves the file
// aside when it has grown too large. Only a regular file or a character
// device is opened, never waiting. A line the file does not take is dropped,
// whole (no fragment of it stays), never held in memory; after a failed write
// or a failed opening the file is opened again (appending) at most once a
// second until it takes lines again. Troubles with the file are reported on
// the standard error stream with the system's reason, once for each failure
// episode: from a failed opening or write until a line is written again.
class FileDestination : public Destination
{
public:
    FileDestination(const QString& filePath, RotationStrategyRef rotationStrategy);
    ~FileDestination() override;

    void write(const QString& message, LogLevel level) override;
    bool isUsable() override;

private:
    LogFile::OpenOutcome openFile(QIODevice::OpenMode policyFlag);
    void startFailing();
    bool reopenAfterFailure();

    LogFile file;
    QTextCodec* codec; // UTF-8
    RotationStrategyRef rotation;
    bool failing = false;           // since a failed opening or write, until a line is written
    QElapsedTimer sinceLastAttempt; // the failure or the latest attempt to open again
};

// A file destination on `filePath`: with SizeRotation, rotated when more than
// `sizeInBytesToRotateAfter` bytes went into the file, keeping
// `oldLogsToKeep` backups (at most ten); with any other mode, never rotated
// and emptied when opened.
DestinationRef createFileDestination(const QString& filePath, RotationMode rotation,
                                     const qint64& sizeInBytesToRotateAfter,
                                     const int& oldLogsToKeep);

} // namespace QsLogging
