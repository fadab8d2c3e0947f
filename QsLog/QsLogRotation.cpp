/*
 * Tracks how many bytes the current log file holds and, on rotation, shifts numbered backups up by
 * one before the log itself becomes backup 1. The size strategy takes both the file name and the
 * starting size from fileOpened, so that call must come before rotateFiles and again after each
 * reopening, or the old count would stay due. The null strategy leaves files alone and relies on
 * truncation at opening.
 */
#include "QsLog/QsLogRotation.h"

#include "QsLog/QsLogErrorReport_p.h"

#include <QFile>
#include <QVector>

namespace QsLogging {

RotationStrategy::~RotationStrategy() = default;

SizeRotationStrategy::SizeRotationStrategy() : currentSize(0), maxSize(0), maxBackups(0) {}

void SizeRotationStrategy::fileOpened(const QFile& file)
{
    fileName = file.fileName();
    // Opening appends, so bytes from earlier runs count towards the limit too.
    currentSize = file.size();
}

void SizeRotationStrategy::countMessage(const QString& message)
{
    currentSize += message.toUtf8().size();
}

bool SizeRotationStrategy::isRotationDue() const
{
    // A file of exactly maxSize bytes is not yet due.
    return currentSize > maxSize;
}

void SizeRotationStrategy::setMaxSize(qint64 size)
{
    maxSize = size;
}

void SizeRotationStrategy::setMaxBackups(int backups)
{
    maxBackups = qMin(backups, MaxBackupCount);
}

QIODevice::OpenModeFlag SizeRotationStrategy::openModeFlag() const
{
    return QIODevice::Append;
}

void SizeRotationStrategy::rotateFiles()
{
    if (maxBackups == 0) {
        if (!QFile::remove(fileName))
            reportFileError("QsLog: backup delete failed " + fileName.toLocal8Bit());
        return;
    }

    const QString backupPattern = fileName + QLatin1String(".%1");
    const auto backupName = [&backupPattern](int number) { return backupPattern.arg(number); };

    int lastToShift = 0;
    if (maxBackups > 0) {
        for (int number = 1; number <= maxBackups; ++number) {
            if (!QFile::exists(backupName(number)))
                break;
            // Stops at the first gap, since a free name ends the shifting. With maxBackups 3 and
            // backups 1 to 3 present this yields 2: 2 replaces 3, then 1 becomes 2.
            lastToShift = qMin(number, maxBackups - 1);
        }
    }

    // A backup that could not be moved up keeps its name: the names are not
    // cleared for the files below it, so nothing is deleted to make room.
    QVector<bool> stuck(MaxBackupCount + 2, false);
    // Runs from the highest number down, so each backup moves before its name is needed.
    for (int number = lastToShift; number >= 1; --number) {
        const QString from = backupName(number);
        const QString to = backupName(number + 1);
        // QFile::rename does not overwrite an existing file.
        if (!stuck[number + 1])
            QFile::remove(to);
        if (!QFile::rename(from, to)) {
            stuck[number] = true;
            reportFileError("QsLog: could not rename backup " + from.toLocal8Bit() + " to " +
                            to.toLocal8Bit());
        }
    }

    const QString firstBackup = backupName(1);
    if (!stuck[1] && QFile::exists(firstBackup))
        QFile::remove(firstBackup);
    if (!QFile::rename(fileName, firstBackup))
        reportFileError("QsLog: could not rename log " + fileName.toLocal8Bit() + " to " +
                        firstBackup.toLocal8Bit());
}

void NullRotationStrategy::fileOpened(const QFile&) {}

void NullRotationStrategy::countMessage(const QString&) {}

bool NullRotationStrategy::isRotationDue() const
{
    return false;
}

void NullRotationStrategy::rotateFiles() {}

QIODevice::OpenModeFlag NullRotationStrategy::openModeFlag() const
{
    return QIODevice::Truncate;
}

} // namespace QsLogging
