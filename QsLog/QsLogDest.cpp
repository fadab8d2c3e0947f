#include "QsLog/QsLogDest.h"

#include "QsLog/QsLogDestConsole.h"
#include "QsLog/QsLogDestFile.h"
#include "QsLog/QsLogDestFunctor.h"
#include "QsLog/QsLogRotation.h"

namespace QsLogging {

Destination::~Destination() = default;

DestinationRef createFileDestination(const QString& filePath, RotationMode rotation,
                                     const qint64& sizeInBytesToRotateAfter,
                                     const int& oldLogsToKeep)
{
    RotationStrategyRef policy;
    if (rotation == SizeRotation) {
        auto* sizePolicy = new SizeRotationStrategy;
        sizePolicy->setMaxSize(sizeInBytesToRotateAfter);
        sizePolicy->setMaxBackups(oldLogsToKeep);
        policy = RotationStrategyRef(sizePolicy);
    } else {
        policy = RotationStrategyRef(new NullRotationStrategy);
    }
    return DestinationRef(new FileDestination(filePath, policy));
}

DestinationRef createDebugOutputDestination()
{
    return DestinationRef(new DebugOutputDestination);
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
