#include "bridge/ServiceRuntime_p.h"

#include "QsLog/QsLog.h"
#include "bridge/ExtensionState_p.h"
#include "bridge/LogSetup_p.h"
#include "bridge/OperatingSystemText_p.h"
#include "bridge/ServiceThread_p.h"
#include "keypad/KeypadManager.h"

#include <QCoreApplication>
#if QT_CONFIG(textcodec)
#  include <QTextCodec>
#endif

#include <clocale>
#include <string>

namespace {

// The application object keeps referring to its arguments for the life of the
// process, so they are static.
char applicationProgramName[] = "dummy.exe";
int applicationArgumentCount = 1;
char* applicationArguments[] = {applicationProgramName, nullptr};

// The C library's locale, every category of it.
std::string currentCLocale()
{
    const char* name = std::setlocale(LC_ALL, nullptr);
    return name ? std::string(name) : std::string();
}

void ensureApplicationObject()
{
    // The application object is never deleted: the host may go on using it.
    if (QCoreApplication::instance())
        return;
    // Making it sets the process's C locale from the environment (Qt does so
    // on Unix); the locale is the host's, so it is put back as it was.
    const std::string hostLocale = currentCLocale();
    new QCoreApplication(applicationArgumentCount, applicationArguments);
#if QT_CONFIG(textcodec)
    // Qt encodes file names and other 8-bit texts with the codec of the
    // locale in force when it first needs one: it is taken now, from the
    // environment's locale (UTF-8 where that names UTF-8), and kept.
    QTextCodec::setCodecForLocale(QTextCodec::codecForLocale());
#endif
    if (!hostLocale.empty() && currentCLocale() != hostLocale)
        std::setlocale(LC_ALL, hostLocale.c_str());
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
