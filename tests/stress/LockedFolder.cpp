/*
 * Locks a folder and checks the result by trying to create a file in it. The constructor removes
 * write permission and, if the probe still succeeds, sets the immutable flag; the destructor
 * clears that flag and sets mode 0755. On Windows nothing changes and the folder never counts as
 * locked.
 */
#include "LockedFolder.h"

#include <QFile>

#if defined(_WIN32)

// Windows closes folders through access control lists, which this helper does
// not set up: the folder stays open, and the tests that need it skip.
LockedFolder::LockedFolder(const QString& folder) : path(folder) {}
LockedFolder::~LockedFolder() = default;
bool LockedFolder::setImmutable(bool)
{
    return false;
}
bool LockedFolder::refusesNewEntries() const
{
    return false;
}

#else

#  include <fcntl.h>
#  include <linux/fs.h>
#  include <sys/ioctl.h>
#  include <sys/stat.h>
#  include <unistd.h>

LockedFolder::LockedFolder(const QString& folder) : path(folder)
{
    ::chmod(QFile::encodeName(path).constData(), 0555);
    if (refusesNewEntries()) {
        locked = true;
        return;
    }
    immutable = setImmutable(true);
    locked = immutable && refusesNewEntries();
}

LockedFolder::~LockedFolder()
{
    // The flag must go first: an immutable folder refuses the chmod below.
    if (immutable)
        setImmutable(false);
    ::chmod(QFile::encodeName(path).constData(), 0755);
}

bool LockedFolder::setImmutable(bool on)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    int flags = 0;
    // The current flags are read first so that the folder's other flags survive the write.
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

bool LockedFolder::refusesNewEntries() const
{
    const QByteArray probe = QFile::encodeName(path + QStringLiteral("/.probe"));
    // O_EXCL fails on an existing file, so the unlink below removes only a file made here.
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0)
        return true;
    ::close(fd);
    ::unlink(probe.constData());
    return false;
}

#endif
