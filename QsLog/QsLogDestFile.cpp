/*
 * Takes each log line past the rotation policy and into the file. A write counts the message,
 * rotates if that makes it due, reopens the file if an earlier write failed, and only then writes.
 * The policy is told after each successful opening, so its count starts from the size of the file
 * in use.
 */
#include "QsLog/QsLogDestFile.h"

#include "QsLog/QsLogErrorReport.h"

#include <QTextCodec>

namespace QsLogging {

namespace {

// While writes fail, the file is opened again at most this often.
const qint64 reopenIntervalMs = 1000;

} // namespace

FileDestination::FileDestination(const QString& filePath, RotationStrategyRef rotationStrategy)
    : file(filePath), codec(QTextCodec::codecForName("UTF-8")),
      rotation(std::move(rotationStrategy))
{
    if (!openFile(rotation->openModeFlag()))
        reportFileError("QsLog: could not open log file " + filePath.toLocal8Bit());
    rotation->fileOpened(file);
}

FileDestination::~FileDestination()
{
    rotation.reset();
    file.close();
}

bool FileDestination::openFile(QIODevice::OpenMode policyFlag)
{
    // Only Truncate matters here: openForLines appends in any case, so a policy's Append flag is
    // dropped.
    return file.openForLines(policyFlag & QIODevice::Truncate);
}

bool FileDestination::reopenAfterFailedWrite()
{
    // 400 ms after a failed write this returns false and the line is dropped; from 1000 ms on the
    // file is tried again.
    if (sinceLastAttempt.elapsed() < reopenIntervalMs)
        return false;
    // Not truncated even under a policy that empties the file, so the lines already written
    // survive.
    if (!file.openForLines(false)) {
        sinceLastAttempt.restart();
        return false;
    }
    rotation->fileOpened(file);
    return true;
}

void FileDestination::write(const QString& message, LogLevel)
{
    // Counted before it is written, so the line that crosses the limit goes into the file opened
    // after the rotation.
    rotation->countMessage(message);
    if (rotation->isRotationDue()) {
        // Closed before the move, because an open descriptor would follow the renamed file.
        file.close();
        rotation->rotateFiles();
        if (!openFile(rotation->openModeFlag()))
            reportFileError("QsLog: could not reopen log file " + file.fileName().toLocal8Bit());
        rotation->fileOpened(file);
        writeFailing = false;
    }
    if (writeFailing && !file.isOpen() && !reopenAfterFailedWrite())
        return;
    // A file that could not be opened takes no lines until a rotation reopens it.
    if (!file.isOpen())
        return;

    const LogFile::WriteOutcome outcome = file.writeLine(codec->fromUnicode(message) + logLineEnd);
    if (outcome.whole) {
        writeFailing = false;
        return;
    }
    // Reported once until a line is written again; the line is dropped.
    if (!writeFailing)
        reportFileError("QsLog: could not write log file " + file.fileName().toLocal8Bit() + ": " +
                        outcome.reason.toLocal8Bit());
    // This flag together with a closed file is what sends later writes through
    // reopenAfterFailedWrite.
    writeFailing = true;
    file.close();
    sinceLastAttempt.restart();
}

DestinationRef createFileDestination(const QString& filePath, RotationMode rotation,
                                     const qint64& sizeInBytesToRotateAfter,
                                     const int& oldLogsToKeep)
{
    RotationStrategyRef policy;
    if (rotation == SizeRotation) {
        auto* sizePolicy = new SizeRotationStrategy;
        sizePolicy->setMaxSize(sizeInBytesToRotateAfter);
        sizePolicy->setMaxBackups(oldLogsToKeep);
        policy = RotationStrategyRef(sizePolicy);
    } else {
        policy = RotationStrategyRef(new NullRotationStrategy);
    }
    return DestinationRef(new FileDestination(filePath, policy));
}

bool FileDestination::isUsable()
{
    return file.isOpen();
}

} // namespace QsLogging
