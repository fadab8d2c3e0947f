// Construction and the service life cycle of the keypad manager: starting,
// stopping and the timed connection attempts.
#include "keypad/KeypadManager.h"

#include "QsLog/QsLog.h"
#include "device/XKeysDeviceWin.h"

#include <QMetaType>
#include <QTimer>

namespace {

// Delay of the first connection attempt after a start: startService returns at
// once and the search runs from the event loop.
constexpr int FirstAttemptDelayMs = 50;

} // namespace

KeypadManager::KeypadManager(FREContext context)
    : QObject(nullptr), device(nullptr), connectedModel(0), context(context)
{
}

// A handler that still exists is a child and goes with the manager; its
// destructor closes the keypad.
KeypadManager::~KeypadManager() = default;

void KeypadManager::startService()
{
    stopService();

    QLOG_INFO() << "Creating PI Engineering device handler";
    device = new XKeysDeviceWin(this);

    // The handler's status crosses threads in queued connections.
    qRegisterMetaType<KEYPAD_STATUS>("KEYPAD_STATUS");

    // Queued even though handler and manager share a thread: the handler emits
    // key and unplug signals on the HID library's thread, and a status emitted
    // inside connectDevice must not re-enter the manager.
    connect(device, SIGNAL(keyPressed(int)), this, SLOT(onKeyPressed(int)),
            Qt::QueuedConnection);
    connect(device, SIGNAL(keyReleased(int)), this, SLOT(onKeyReleased(int)),
            Qt::QueuedConnection);
    connect(device, SIGNAL(joystickEvent(int,int,int)), this,
            SLOT(onJoystickEvent(int,int,int)), Qt::QueuedConnection);
    connect(device, SIGNAL(connectStatus(KEYPAD_STATUS,QString)), this,
            SLOT(onKeyPadConnectStatus(KEYPAD_STATUS,QString)), Qt::QueuedConnection);

    QLOG_INFO() << "Enumerating PI Engineering devices...";
    QTimer::singleShot(FirstAttemptDelayMs, this, SLOT(keypadConnectionAttempt()));
}

void KeypadManager::stopService()
{
    if (device) {
        QLOG_INFO() << "Stopping and deleting keypad service";
        device->resetLights(0, 0);
        device->closeDevice();
        // Deferred, so the handler outlives the call that stops it. Signals it
        // has already queued towards the manager are still delivered.
        device->deleteLater();
        device = nullptr;
    }
    connectedModel = 0;
}

// Pending attempts are never cancelled: one that fires after a stop finds no
// handler, one that fires after a restart works on the new handler.
void KeypadManager::keypadConnectionAttempt()
{
    if (!device)
        return;
    // The outcome arrives as a connectStatus signal.
    device->connectDevice();
}
