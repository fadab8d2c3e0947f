#pragma once

#include "QsLog/QsLogDest.h"

#include <QObject>

namespace QsLogging {

// A plain function that receives every line and its level.
typedef void (*LineCallback)(const QString& message, LogLevel level);

// Passes every line and its level to a plain function, and announces every
// line above Trace through logMessageReady. A receiver connected at creation
// gets the signal queued, in its own thread, outside the logger's lock.
class FunctorDestination : public QObject, public Destination
{
    Q_OBJECT
public:
    explicit FunctorDestination(LineCallback callback);
    FunctorDestination(QObject* receiver, const char* member);

    void write(const QString& message, LogLevel level) override;
    bool isUsable() override;

Q_SIGNALS:
    void logMessageReady(const QString& message, int level);

private:
    LineCallback callback;
};

DestinationRef createFunctorDestination(LineCallback callback);
// `member`: a slot or signal of `receiver`, in SLOT()/SIGNAL() form; queued.
DestinationRef createFunctorDestination(QObject* receiver, const char* member);

} // namespace QsLogging
