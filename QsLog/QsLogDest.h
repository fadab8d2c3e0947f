#pragma once

#include "QsLog.h"

#include <QSharedPointer>
#include <QString>

class QObject;

namespace QsLogging {

// Abstract base of all destinations. write runs under the logger's lock and
// must never write a log statement itself.
class Destination
{
public:
    virtual ~Destination();
    virtual void write(const QString& message, LogLevel level) = 0;
    virtual bool isUsable() = 0;
};
typedef QSharedPointer<Destination> DestinationRef;

class RotationStrategy;
typedef QSharedPointer<RotationStrategy> RotationStrategyRef;

enum RotationMode
{
    NoRotation = 0,
    SizeRotation = 1
};

// A plain function that receives every line and its level.
typedef void (*LineCallback)(const QString& message, LogLevel level);

DestinationRef createFileDestination(const QString& filePath, RotationMode rotation,
                                     const qint64& sizeInBytesToRotateAfter,
                                     const int& oldLogsToKeep);
DestinationRef createDebugOutputDestination();
DestinationRef createFunctorDestination(LineCallback callback);
DestinationRef createFunctorDestination(QObject* receiver, const char* member);

} // namespace QsLogging
