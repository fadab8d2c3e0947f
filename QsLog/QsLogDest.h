#pragma once

#include "QsLog/QsLogLevel.h"

#include <QSharedPointer>
#include <QString>

namespace QsLogging {

// Abstract base of all destinations. write runs under the logger's lock and
// must never write a log statement itself. Each kind of destination is
// declared with its factory: QsLogDestFile.h, QsLogDestConsole.h,
// QsLogDestFunctor.h.
class Destination
{
public:
    virtual ~Destination();
    virtual void write(const QString& message, LogLevel level) = 0;
    virtual bool isUsable() = 0;
};
typedef QSharedPointer<Destination> DestinationRef;

} // namespace QsLogging
