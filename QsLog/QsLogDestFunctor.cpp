/*
 * Delivers lines in two ways: by a direct call to the callback on the logging thread, and by a
 * signal that is queued for a receiver given at creation.
 */
#include "QsLog/QsLogDestFunctor.h"

namespace QsLogging {

FunctorDestination::FunctorDestination(LineCallback callback) : QObject(nullptr), callback(callback)
{
}

FunctorDestination::FunctorDestination(QObject* receiver, const char* member)
    : QObject(nullptr), callback(nullptr)
{
    QObject::connect(this, SIGNAL(logMessageReady(QString, int)), receiver, member,
                     Qt::QueuedConnection);
}

void FunctorDestination::write(const QString& message, LogLevel level)
{
    // Null when the object was made for a receiver. The callback gets Trace lines too, the signal
    // starts at Debug.
    if (callback)
        callback(message, level);
    if (level > Trace)
        Q_EMIT logMessageReady(message, static_cast<int>(level));
}

bool FunctorDestination::isUsable()
{
    return true;
}

DestinationRef createFunctorDestination(LineCallback callback)
{
    return DestinationRef(new FunctorDestination(callback));
}

DestinationRef createFunctorDestination(QObject* receiver, const char* member)
{
    return DestinationRef(new FunctorDestination(receiver, member));
}

} // namespace QsLogging
