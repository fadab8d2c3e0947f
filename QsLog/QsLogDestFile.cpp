#include "QsLog/QsLogDestFile.h"

#include "QsLog/QsLogErrorReport.h"
#include "QsLog/QsLogRotation.h"

#include <QFileInfo>
#include <QTextCodec>

namespace QsLogging {

namespace {

// Line ends are written as CR LF on every platform, so the file is opened in
// binary mode and the pair is written explicitly.
const char lineEnd[] = "\r\n";

// While writes fail, the file is opened again at most this often.
const qint64 reopenIntervalMs = 1000;

// No buffer in QFile: each line goes to the file in the one write that
// write() makes, or not at all.
const QIODevice::OpenMode writeMode = QIODevice::WriteOnly | QIODevice::Unbuffered;

// Appending, except to a device (the log a link to /dev/null, say), which has
// no end to append at and for which Qt would warn that it cannot seek.
QIODevice::OpenMode appendMode(const QString& path)
{
    const QFileInfo info(path);
    if (info.exists() && !info.isFile() && !info.isDir())
        return writeMode;
    return writeMode | QIODevice::Append;
}

// POSIX systems put every write to a file opened for appending at its end
// (O_APPEND). Qt 5 on Windows moves to the end only when it opens the file, so
// there the end is looked up again before each line: lines another process
// has written meanwhile are then never overwritten, although two lines written
// at the very same instant by two processes can still collide.
#ifdef Q_OS_WIN
constexpr bool seekEndBeforeEachLine = true;
#else
constexpr bool seekEndBeforeEachLine = false;
#endif

} // namespace

FileDestination::FileDestination(const QString& filePath, RotationStrategyRef rotationStrategy)
    : codec(QTextCodec::codecForName("UTF-8")), rotation(std::move(rotationStrategy))
{
    file.setFileName(filePath);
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
    if (!file.open(writeMode | policyFlag))
        return false;
    if (!(policyFlag & QIODevice::Truncate) || file.isSequential())
        return true;
    // Emptied. From here on every line is appended, so that lines another
    // process writes into the same file survive, and a process that emptied
    // the file under another one's feet leaves no hole in it.
    file.close();
    return file.open(appendMode(file.fileName()));
}

bool FileDestination::reopenAfterFailedWrite()
{
    if (sinceLastAttempt.elapsed() < reopenIntervalMs)
        return false;
    // A fresh look at what the name now stands for: QFile remembers whether
    // the file it had open was a device.
    file.setFileName(file.fileName());
    if (!file.open(appendMode(file.fileName()))) {
        sinceLastAttempt.restart();
        return false;
    }
    rotation->fileOpened(file);
    return true;
}

void FileDestination::write(const QString& message, LogLevel)
{
    rotation->countMessage(message);
    if (rotation->isRotationDue()) {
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

    const QByteArray bytes = codec->fromUnicode(message) + lineEnd;
    if (seekEndBeforeEachLine && (file.openMode() & QIODevice::Append))
        file.seek(file.size());
    if (file.write(bytes) == bytes.size()) {
        writeFailing = false;
        return;
    }
    // Reported once until a line is written again; the line is dropped.
    if (!writeFailing)
        reportFileError("QsLog: could not write log file " + file.fileName().toLocal8Bit() + ": " +
                        file.errorString().toLocal8Bit());
    writeFailing = true;
    file.close();
    sinceLastAttempt.restart();
}

bool FileDestination::isUsable()
{
    return file.isOpen();
}

} // namespace QsLogging
