// Construction and the service life cycle of the keypad manager: starting,
// stopping and the timed connection attempts.
#include "keypad/KeypadManager.h"

#include "QsLog/QsLog.h"
#include "device/XKeysDeviceWin.h"

#include <QMetaType>
#include <QTimer>

#include <atomic>
#include <utility>

namespace {

// Delay of the first connection attempt after a start: startService returns at
// once and the search runs from the event loop.
constexpr int FirstAttemptDelayMs = 50;
// Delay of the next connection attempt after a failed or lost connection.
constexpr int RetryDelayMs = 5000;

std::atomic<int> firstAttemptDelayMs{FirstAttemptDelayMs};
std::atomic<int> retryDelayMs{RetryDelayMs};

} // namespace

void KeypadManager::setConnectionDelays(int firstAttemptMs, int retryMs)
{
    firstAttemptDelayMs.store(qMax(0, firstAttemptMs), std::memory_order_relaxed);
    retryDelayMs.store(qMax(0, retryMs), std::memory_order_relaxed);
}

void KeypadManager::resetConnectionDelays()
{
    setConnectionDelays(FirstAttemptDelayMs, RetryDelayMs);
}

KeypadManager::KeypadManager(FREContext context)
    : QObject(nullptr), device(nullptr), connectedModel(0), context(context), attemptPending(false),
      attemptTicket(0), handlerSerial(0)
{
}

// A handler that still exists is a child and goes with the manager; its
// destructor closes the keypad.
KeypadManager::~KeypadManager() = default;

// A signal reaches the manager some time after the handler emitted it: a
// stop or a restart may have come in between. A key or joystick change was
// reported by the keypad while its handler still had it open, so it reaches
// the application whatever came in between: a key released while a stop waits
// to close the keypad is not lost. All signals go through the one queue of the
// manager's thread, so they arrive in the order the keypad reported them, and
// before anything from a later handler, which exists only once the stop has
// closed this one's keypad.
template <typename... Args>
void KeypadManager::connectHandlerInput(void (XKeysDeviceWin::*signal)(Args...),
                                        void (KeypadManager::*slot)(Args...))
{
    connect(device, signal, this, slot, Qt::QueuedConnection);
}

// A status that a handler queued before it was stopped or replaced is dropped:
// its connected status would otherwise pass for the new handler's, which then
// never connects the keypad, and the application would hear of a keypad the
// service has closed.
void KeypadManager::connectHandlerStatus()
{
    const quint64 serial = handlerSerial;
    connect(
        device, &XKeysDeviceWin::connectStatus, this,
        [this, serial](KEYPAD_STATUS state, QString info) {
            if (isCurrentHandler(serial))
                onKeyPadConnectStatus(state, std::move(info));
        },
        Qt::QueuedConnection);
}

bool KeypadManager::isCurrentHandler(quint64 serial) const
{
    return device != nullptr && serial == handlerSerial;
}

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
    ++handlerSerial;
    connectHandlerInput(&XKeysDeviceWin::keyPressed, &KeypadManager::onKeyPressed);
    connectHandlerInput(&XKeysDeviceWin::keyReleased, &KeypadManager::onKeyReleased);
    connectHandlerInput(&XKeysDeviceWin::joystickEvent, &KeypadManager::onJoystickEvent);
    connectHandlerStatus();

    QLOG_INFO() << "Enumerating PI Engineering devices...";
    scheduleConnectionAttempt(firstAttemptDelayMs.load(std::memory_order_relaxed));
}

void KeypadManager::stopService()
{
    if (device) {
        QLOG_INFO() << "Stopping and deleting keypad service";
        device->resetLights(0, 0);
        device->closeDevice();
        // Deferred, so the handler outlives the call that stops it. The key and
        // joystick changes it has queued towards the manager, those of the
        // close waits among them, still reach the application; its statuses
        // are dropped when they arrive.
        device->deleteLater();
        device = nullptr;
    }
    connectedModel = 0;
    // An attempt scheduled for this service must not run on the next one's
    // handler next to that one's own first attempt.
    cancelConnectionAttempt();
}

void KeypadManager::closeKeypads()
{
    const auto handlers = findChildren<XKeysDeviceWin*>(QString(), Qt::FindDirectChildrenOnly);
    for (XKeysDeviceWin* handler : handlers)
        handler->closeDevice();
    // The service is over: a status still on its way is no handler's to act
    // on, while the keys and joystick moves reported before the close still
    // reach the application.
    ++handlerSerial;
}

// A keypad already reported connected is left alone: reconnecting it would
// reset its lights and announce it again.
void KeypadManager::keypadConnectionAttempt()
{
    if (!device || isKeypadConnected())
        return;
    // The outcome arrives as a connectStatus signal.
    device->connectDevice();
}

// Precise timers: a coarse one may fire up to 5% early or late.
void KeypadManager::scheduleConnectionAttempt(int delayMs)
{
    if (attemptPending)
        return;
    attemptPending = true;
    const quint64 ticket = ++attemptTicket;
    QTimer::singleShot(delayMs, Qt::PreciseTimer, this, [this, ticket] {
        if (!attemptPending || ticket != attemptTicket)
            return; // cancelled
        attemptPending = false;
        keypadConnectionAttempt();
    });
}

void KeypadManager::scheduleRetry()
{
    scheduleConnectionAttempt(retryDelayMs.load(std::memory_order_relaxed));
}

void KeypadManager::cancelConnectionAttempt()
{
    attemptPending = false;
    ++attemptTicket;
}
