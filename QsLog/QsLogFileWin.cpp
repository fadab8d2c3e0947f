#include "QsLog/QsLogFile.h"

#include <QFileInfo>

namespace QsLogging {

namespace {

// Appending, except to a device (NUL, say), which has no end to append at and
// for which Qt would warn that it cannot seek.
QIODevice::OpenMode appendMode(const QString& path)
{
    const QIODevice::OpenMode writeMode = QIODevice::WriteOnly | QIODevice::Unbuffered;
    const QFileInfo info(path);
    if (info.exists() && !info.isFile() && !info.isDir())
        return writeMode;
    return writeMode | QIODevice::Append;
}

} // namespace

bool LogFile::openPlatform(bool truncate)
{
    // A fresh look at what the name now stands for: QFile remembers whether
    // the file it had open was a device.
    QFile::setFileName(path);
    if (QFileInfo(path).isDir())
        return false;
    if (!truncate)
        return QFile::open(appendMode(path));
    if (!QFile::open(QIODevice::WriteOnly | QIODevice::Unbuffered | QIODevice::Truncate))
        return false;
    if (isSequential())
        return true;
    // Emptied. From here on every line is appended, so that lines another
    // process writes into the same file survive, and a process that emptied
    // the file under another one's feet leaves no hole in it.
    QFile::close();
    return QFile::open(appendMode(path));
}

// Qt 5 on Windows moves to the end of a file opened for appending only when
// it opens it, so the end is looked up again before each line: lines another
// process has written meanwhile are then never overwritten, although two
// lines written at the very same instant by two processes can still collide.
LogFile::Written LogFile::writePlatform(const QByteArray& bytes)
{
    if (openMode() & QIODevice::Append)
        seek(QFile::size());
    Written written;
    const qint64 result = write(bytes);
    written.bytes = result > 0 ? result : 0;
    if (written.bytes < bytes.size())
        written.reason = error() != QFileDevice::NoError ? errorString() : qt_error_string();
    return written;
}

} // namespace QsLogging
