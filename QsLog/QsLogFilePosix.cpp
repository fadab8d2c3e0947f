#include "QsLog/QsLogFile.h"

#include <QtGlobal>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QsLogging {

// Opened by hand rather than by QFile, which cannot open without blocking.
// O_NONBLOCK makes the open of a FIFO without a reader fail at once (ENXIO)
// instead of waiting for one; the type is then checked on the descriptor
// itself, so a name swapped meanwhile changes nothing. Since only regular
// files and character devices are ever written, no write can raise SIGPIPE
// (only pipes and sockets do), and the log road needs no signal mask change
// per line.
bool LogFile::openPlatform(bool truncate)
{
    int flags = O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    if (truncate)
        flags |= O_TRUNC;
    const QByteArray name = QFile::encodeName(path);
    int descriptor;
    do {
        descriptor = ::open(name.constData(), flags, 0666);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0)
        return false;

    struct stat info = {};
    const bool usable =
        ::fstat(descriptor, &info) == 0 && (S_ISREG(info.st_mode) || S_ISCHR(info.st_mode));
    // Writes wait as they would on any file.
    const int status = usable ? ::fcntl(descriptor, F_GETFL) : -1;
    if (status == -1 || ::fcntl(descriptor, F_SETFL, status & ~O_NONBLOCK) == -1) {
        ::close(descriptor);
        return false;
    }
    // A device has no end to append at; every write to a file goes to its end (O_APPEND).
    OpenMode mode = WriteOnly | Unbuffered;
    if (S_ISREG(info.st_mode))
        mode |= Append;
    if (!QFile::open(descriptor, mode, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return false;
    }
    return true;
}

// One write(2) of the whole line where the file takes it, which is what keeps
// the lines of two processes sharing the file apart. A partial write is
// followed by another for the rest, whose error is the reason reported; QFile
// would report a partial write as success with no reason.
LogFile::Written LogFile::writePlatform(const QByteArray& bytes)
{
    Written written;
    const int descriptor = handle();
    while (written.bytes < bytes.size()) {
        const ssize_t result = ::write(descriptor, bytes.constData() + written.bytes,
                                       size_t(bytes.size() - written.bytes));
        if (result > 0) {
            written.bytes += result;
            continue;
        }
        if (result < 0 && errno == EINTR)
            continue;
        written.reason = qt_error_string(result < 0 ? errno : EIO);
        break;
    }
    return written;
}

} // namespace QsLogging
