#include "bridge/ServiceRuntime.h"

#include "QsLog/QsLog.h"
#include "bridge/ExtensionState.h"
#include "bridge/LogSetup.h"
#include "bridge/OperatingSystemText.h"
#include "bridge/ServiceThread.h"
#include "keypad/KeypadManager.h"

#include <QCoreApplication>

namespace {

// The application object keeps referring to its arguments for the life of the
// process, so they are static.
char applicationProgramName[] = "dummy.exe";
int applicationArgumentCount = 1;
char* applicationArguments[] = {applicationProgramName, nullptr};

void ensureApplicationObject()
{
    // The application object is never deleted: the host may go on using it.
    if (!QCoreApplication::instance())
        new QCoreApplication(applicationArgumentCount, applicationArguments);
}

} // namespace

void startUpService()
{
    ensureApplicationObject();
    QCoreApplication::setOrganizationName(QStringLiteral("Quorvel"));
    QCoreApplication::setApplicationName(QStringLiteral("MervakANE"));

    setUpLogging();

    QLOG_INFO() << "Starting Quorvel Mervak Air Native Extension...";
    QLOG_INFO() << "Built with Qt" << QT_VERSION_STR << "running on Qt" << qVersion();
    QLOG_INFO() << "OS detected:" << operatingSystemText();

    mainThread = new ServiceThread();
    keypadManager = new KeypadManager(extensionContext.load());
    keypadManager->moveToThread(mainThread);
    // The HID library's thread posts the handler's signals to the worker thread
    // as long as the keypad is open. Qt deletes a thread's event dispatcher
    // when the thread ends, so a post racing that deletion would wake a freed
    // dispatcher: the keypad is therefore closed on the worker thread itself,
    // after its loop has ended and before the thread finishes. The handlers
    // are still deleted with the manager; their close then finds nothing left
    // to do.
    KeypadManager* manager = keypadManager;
    mainThread->setFinalWork([manager] { manager->closeKeypads(); });

    QLOG_INFO() << "Starting main thread...";
    if (!mainThread->startRunning()) {
        // Without its thread the service cannot run: the context stays usable,
        // and the native functions find no manager and post nothing.
        QLOG_ERROR() << "Could not start main thread: the keypad service is not available";
        delete keypadManager;
        keypadManager = nullptr;
        delete mainThread;
        mainThread = nullptr;
    }
}

void shutdownService()
{
    if (mainThread) {
        QLOG_INFO() << "Stopping main thread...";
        // Once the event loop has quit and the wait returned, the worker runs no
        // more code and holds no lock; its pending deferred deletions are done.
        mainThread->stopRunning();
        delete mainThread;
        mainThread = nullptr;
    }
    if (keypadManager) {
        delete keypadManager;
        keypadManager = nullptr;
    }
}
