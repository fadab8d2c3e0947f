#include "bridge/LogSetup_p.h"

#include "QsLog/QsLog.h"
#include "QsLog/QsLogDestConsole.h"
#include "QsLog/QsLogDestFunctor.h"
#include "bridge/ExtensionState_p.h"
#include "bridge/ReopenableFileDestination_p.h"

#include <QByteArray>
#include <QDir>
#include <QSharedPointer>
#include <QStandardPaths>

namespace {

const char* const logFileName = "MervakANE_Log.txt";

// The file destination attached to the logger. Kept so that a later start can
// empty the file again without attaching a second set of destinations.
QSharedPointer<ReopenableFileDestination>& attachedLogFile()
{
    static QSharedPointer<ReopenableFileDestination> logFile;
    return logFile;
}

} // namespace

void setUpLogging()
{
    using namespace QsLogging;

    // The folder depends on the organisation and application names.
    const QString logFolder = QStandardPaths::writableLocation(QStandardPaths::DataLocation);
    QDir().mkpath(logFolder);

    Logger& logger = Logger::singleton();
    logger.setThreshold(Info);

    const QString logFilePath = QDir(logFolder).filePath(QLatin1String(logFileName));
    QSharedPointer<ReopenableFileDestination>& logFile = attachedLogFile();
    if (logFile) {
        logFile->reopen(logFilePath);
        return;
    }
    logFile = QSharedPointer<ReopenableFileDestination>::create(logFilePath);
    logger.attachDestination(createDebugOutputDestination());
    logger.attachDestination(logFile);
    logger.attachDestination(createFunctorDestination(&dispatchLogEvent));
}

void dispatchLogEvent(const QString& line, QsLogging::LogLevel /*level*/)
{
    const FREContext context = extensionContext.load();
    if (!context)
        return;
    const QByteArray level = QString::fromLatin1("Message=%1").arg(line).toUtf8();
    FREDispatchStatusEventAsync(context, reinterpret_cast<const uint8_t*>("LogEvent"),
                                reinterpret_cast<const uint8_t*>(level.constData()));
}
