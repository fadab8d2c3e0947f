#pragma once

#include <QString>

// Makes a folder refuse new, renamed and deleted entries while it lives, for
// any user: by its permissions, or, where those do not bind (root), by the
// file system's immutable flag. isLocked() is false when neither works here.
class LockedFolder
{
public:
    explicit LockedFolder(const QString& path);
    ~LockedFolder();
    LockedFolder(const LockedFolder&) = delete;
    LockedFolder& operator=(const LockedFolder&) = delete;

    bool isLocked() const { return locked; }

private:
    bool setImmutable(bool on);
    bool refusesNewEntries() const;

    QString path;
    bool locked = false;
    bool immutable = false;
};
