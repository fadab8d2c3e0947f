#pragma once

#include <QIODevice>
#include <QSharedPointer>
#include <QString>

class QFile;

namespace QsLogging {

// Decides when the log file has grown too large, and moves it aside.
class RotationStrategy
{
public:
    virtual ~RotationStrategy();

    // Told after every opening of the file, also after a failed one.
    virtual void fileOpened(const QFile& file) = 0;
    // Told of each line before the rotation test.
    virtual void countMessage(const QString& message) = 0;
    virtual bool isRotationDue() const = 0;
    // Moves or deletes files by name so that a fresh file can be opened under the same name.
    virtual void rotateFiles() = 0;
    // Added to the open mode each time the file is opened.
    virtual QIODevice::OpenModeFlag openModeFlag() const = 0;
};

// Rotates when more than maxSize bytes (UTF-8, line ends not counted) have
// gone into the current file; keeps up to ten numbered backups, 1 the newest.
class SizeRotationStrategy : public RotationStrategy
{
public:
    static constexpr int MaxBackupCount = 10;

    SizeRotationStrategy();

    void fileOpened(const QFile& file) override;
    void countMessage(const QString& message) override;
    bool isRotationDue() const override;
    void rotateFiles() override;
    QIODevice::OpenModeFlag openModeFlag() const override;

    void setMaxSize(qint64 size);
    // Above ten is kept as ten; zero keeps no backup; a negative count keeps backup 1 only.
    void setMaxBackups(int backups);

private:
    QString fileName;
    qint64 currentSize;
    qint64 maxSize;
    int maxBackups;
};

// Never rotates; the file is emptied when it is opened.
class NullRotationStrategy : public RotationStrategy
{
public:
    void fileOpened(const QFile& file) override;
    void countMessage(const QString& message) override;
    bool isRotationDue() const override;
    void rotateFiles() override;
    QIODevice::OpenModeFlag openModeFlag() const override;
};
typedef QSharedPointer<RotationStrategy> RotationStrategyRef;

// The policy a file destination is made with (createFileDestination).
enum RotationMode
{
    NoRotation = 0,
    SizeRotation = 1
};

} // namespace QsLogging
