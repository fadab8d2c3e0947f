#include "bench/common/ProductLogging.h"

#include "QsLog/QsLog.h"
#include "QsLog/QsLogDestConsole.h"
#include "QsLog/QsLogDestFunctor.h"
#include "bridge/ExtensionState_p.h"
#include "bridge/LogSetup_p.h"
#include "bridge/ReopenableFileDestination_p.h"
#include "standins/air/AirStandin.h"

#include <QDir>
#include <QSharedPointer>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace {
// The context handle the runtime would have given the extension.
int contextHandle = 0;
} // namespace

ProductLogging::ProductLogging(const QString& folder)
{
    using namespace QsLogging;

    std::fflush(stderr);
    const QByteArray stderrPath = QDir(folder).filePath(QStringLiteral("stderr.txt")).toLocal8Bit();
    const int stderrFile = ::open(stderrPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (stderrFile >= 0) {
        savedStderr = ::dup(2);
        ::dup2(stderrFile, 2);
        ::close(stderrFile);
    }

    // The forwarding sends lines only once the runtime has handed over a context.
    extensionContext.store(reinterpret_cast<FREContext>(&contextHandle));
    AirStandin::clearEvents();

    // The destinations and their order are those of setUpLogging, which
    // attaches them only once per process and in the user's data folder.
    Logger::destroySingleton();
    Logger& logger = Logger::singleton();
    logger.setThreshold(Info);
    logger.attachDestination(createDebugOutputDestination());
    logger.attachDestination(QSharedPointer<ReopenableFileDestination>::create(
        QDir(folder).filePath(QStringLiteral("MervakANE_Log.txt"))));
    logger.attachDestination(createFunctorDestination(&dispatchLogEvent));
}

ProductLogging::~ProductLogging()
{
    QsLogging::Logger::destroySingleton();
    AirStandin::clearEvents();
    if (savedStderr >= 0) {
        std::fflush(stderr);
        ::dup2(savedStderr, 2);
        ::close(savedStderr);
    }
}
