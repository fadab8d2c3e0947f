#include "QsLog/QsLogDestFile.h"

#include "QsLog/QsLogErrorReport_p.h"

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
    const LogFile::OpenOutcome opened = openFile(rotation->openModeFlag());
    if (!opened.opened) {
        reportFileError("QsLog: could not open log file " + filePath.toLocal8Bit() + ": " +
                        opened.reason.toLocal8Bit());
        startFailing();
    }
    rotation->fileOpened(file);
}

FileDestination::~FileDestination()
{
    rotation.reset();
    file.close();
}

LogFile::OpenOutcome FileDestination::openFile(QIODevice::OpenMode policyFlag)
{
    return file.openForLines(policyFlag & QIODevice::Truncate);
}

void FileDestination::startFailing()
{
    failing = true;
    sinceLastAttempt.start();
}

// Appending, not emptying: a file opened a second or more after the start
// may hold lines another process has written meanwhile.
bool FileDestination::reopenAfterFailure()
{
    if (sinceLastAttempt.elapsed() < reopenIntervalMs)
        return false;
    sinceLastAttempt.restart();
    if (!file.openForLines(false).opened)
        return false;
    rotation->fileOpened(file);
    return true;
}

void FileDestination::write(const QString& message, LogLevel)
{
    rotation->countMessage(message);
    if (rotation->isRotationDue()) {
        file.close();
        rotation->rotateFiles();
        const LogFile::OpenOutcome reopened = openFile(rotation->openModeFlag());
        failing = false;
        if (!reopened.opened) {
            reportFileError("QsLog: could not reopen log file " + file.fileName().toLocal8Bit() +
                            ": " + reopened.reason.toLocal8Bit());
            startFailing();
        }
        rotation->fileOpened(file);
    }
    // A file that could not be opened, or was closed after a failed write,
    // is tried again at most once a second; lines meanwhile reach no file.
    if (!file.isOpen() && (!failing || !reopenAfterFailure()))
        return;

    const LogFile::WriteOutcome outcome = file.writeLine(codec->fromUnicode(message) + logLineEnd);
    if (outcome.whole) {
        failing = false;
        return;
    }
    // Reported once until a line is written again; the line is dropped.
    if (!failing)
        reportFileError("QsLog: could not write log file " + file.fileName().toLocal8Bit() + ": " +
                        outcome.reason.toLocal8Bit());
    file.close();
    startFailing();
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
