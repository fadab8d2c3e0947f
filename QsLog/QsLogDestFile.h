#pragma once

#include "QsLog/QsLogDest.h"

#include <QFile>
#include <QTextStream>

namespace QsLogging {

// Writes every line to a UTF-8 text file, each ended by CR LF and flushed at
// once; the rotation policy moves the file aside when it has grown too large.
// Troubles with the file are reported on the standard error stream.
class FileDestination : public Destination
{
public:
    FileDestination(const QString& filePath, RotationStrategyRef rotationStrategy);
    ~FileDestination() override;

    void write(const QString& message, LogLevel level) override;
    bool isUsable() override;

private:
    bool openFile();
    void attachStream();

    QFile file;
    QTextStream stream;
    RotationStrategyRef rotation;
};

} // namespace QsLogging
