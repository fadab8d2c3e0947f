#include "QsLog/QsLogFile.h"

#include <QtGlobal>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QsLogging {

namespace {

const char notFileOrDevice[] = "Not a regular file or a character device";

} // namespace

// Opened by hand rather than by QFile, which cannot open without blocking.
// O_NONBLOCK makes the open of a FIFO without a reader fail at once (ENXIO)
// instead of waiting for one; the type is then checked on the descriptor
// itself, so a name swapped meanwhile changes nothing. Since only regular
// files and character devices are ever written, no write can raise SIGPIPE
// (only pipes and sockets do), and the log road needs no signal mask change
// per line.
LogFile::OpenOutcome LogFile::openPlatform(bool truncate)
{
    OpenOutcome outcome;
    int flags = O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    if (truncate)
        flags |= O_TRUNC;
    const QByteArray name = QFile::encodeName(path);
    int descriptor;
    do {
        descriptor = ::open(name.constData(), flags, 0666);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
        const int error = errno;
        struct stat info = {};
        // A FIFO without a reader or a socket: ENXIO ("No such device or
        // address") would not say what is wrong.
        if (error == ENXIO && ::stat(name.constData(), &info) == 0 &&
            (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)))
            outcome.reason = QLatin1String(notFileOrDevice);
        else
            outcome.reason = qt_error_string(error);
        return outcome;
    }

    struct stat info = {};
    if (::fstat(descriptor, &info) != 0) {
        outcome.reason = qt_error_string(errno);
        ::close(descriptor);
        return outcome;
    }
    if (!S_ISREG(info.st_mode) && !S_ISCHR(info.st_mode)) {
        outcome.reason = QLatin1String(notFileOrDevice);
        ::close(descriptor);
        return outcome;
    }
    // Writes to a file wait as they would on any file. A device keeps
    // O_NONBLOCK: a terminal whose reader never reads would otherwise stop
    // the writing thread (the application's, maybe) in the middle of a line
    // for good; a write that would wait fails instead, as any failed write.
    if (S_ISREG(info.st_mode)) {
        const int status = ::fcntl(descriptor, F_GETFL);
        if (status == -1 || ::fcntl(descriptor, F_SETFL, status & ~O_NONBLOCK) == -1) {
            outcome.reason = qt_error_string(errno);
            ::close(descriptor);
            return outcome;
        }
    }
    // A device has no end to append at; every write to a file goes to its end (O_APPEND).
    OpenMode mode = WriteOnly | Unbuffered;
    if (S_ISREG(info.st_mode))
        mode |= Append;
    if (!QFile::open(descriptor, mode, QFileDevice::AutoCloseHandle)) {
        outcome.reason = errorString();
        ::close(descriptor);
        return outcome;
    }
    outcome.opened = true;
    return outcome;
}

// One write(2) of the whole line where the file takes it, which is what keeps
// the lines of two processes sharing the file apart. A partial write is
// followed by another for the rest, whose error is the reason reported; QFile
// would report a partial write as success with no reason.
LogFile::Written LogFile::writePlatform(const QByteArray& bytes)
{
    Written written;
    const int descriptor = handle();
    int pieces = 0;
    while (written.bytes < bytes.size()) {
        const ssize_t result = ::write(descriptor, bytes.constData() + written.bytes,
                                       size_t(bytes.size() - written.bytes));
        if (result > 0) {
            written.bytes += result;
            ++pieces;
            continue;
        }
        if (result < 0 && errno == EINTR)
            continue;
        written.reason = qt_error_string(result < 0 ? errno : EIO);
        break;
    }
    // Appending leaves the offset right after the bytes written.
    if (pieces == 1 && written.bytes < bytes.size() && (openMode() & Append))
        written.end = qint64(::lseek(descriptor, 0, SEEK_CUR));
    return written;
}

bool LogFile::cutBackPlatform(qint64 from, qint64 end)
{
    const int descriptor = handle();
    struct stat info = {};
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) || qint64(info.st_size) != end)
        return false;
    int result;
    do {
        result = ::ftruncate(descriptor, off_t(from));
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

} // namespace QsLogging
