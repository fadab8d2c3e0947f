#pragma once

#include "abi/FreRuntime.h"
#include "device/KeypadStatus.h"

#include <QObject>
#include <QString>

class XKeysDeviceWin;

// The keypad service: owns the device handler, supervises the connection, turns
// device signals into status events for the AIR application and carries out
// light commands. Lives on the extension's worker thread; everything reaches it
// as a queued call, a queued signal or a timer on that thread.
class KeypadManager : public QObject
{
    Q_OBJECT

public:
    explicit KeypadManager(FREContext context);
    ~KeypadManager() override;

private slots:
    void onKeyPressed(int index);
    void onKeyReleased(int index);
    void onJoystickEvent(int x, int y, int z);
    void onKeyPadConnectStatus(KEYPAD_STATUS state, QString info);
    void keypadConnectionAttempt();

public:
    Q_INVOKABLE void startService();
    Q_INVOKABLE void stopService();
    Q_INVOKABLE void setLEDState(uint type, uint status);
    Q_INVOKABLE void setKeyLEDState(uint bank1, uint bank2, uint keyIndex, uint status);
    Q_INVOKABLE void setAllKeyLEDState(uint bank1, uint bank2, uint status);
    Q_INVOKABLE void setBacklightIntensity(uint bank1Intensity, uint bank2Intensity);
    Q_INVOKABLE void turnOffRowsOfBacklights(uint bank1, uint bank2);

    void dispatchStatusEvent(const QString& code, const QString& level);
    bool isKeypadConnected() const;

    // Closes the keypad of every handler the manager still has: the current
    // one and those whose deferred deletion has not run yet. Lights, status
    // and handlers stay as they are; the handlers go with the manager. A
    // status the handlers queued is no longer acted on; their key and joystick
    // events still are. For the end of the worker thread, after its event
    // loop has ended.
    void closeKeypads();

    // Test seam: the delays of the first connection attempt after a start and
    // of the attempt after a failed or lost connection (50 ms and 5000 ms in
    // the product), and back to the product's.
    static void setConnectionDelays(int firstAttemptMs, int retryMs);
    static void resetConnectionDelays();

private:
    // At most one connection attempt is pending while the service runs; a
    // stop (and so a restart) cancels it.
    void scheduleConnectionAttempt(int delayMs);
    void scheduleRetry(); // after a failed or lost connection
    void cancelConnectionAttempt();

    // Connects one of the current handler's key and joystick signals to its
    // slot, queued: whatever the keypad reported reaches the application.
    template <typename... Args>
    void connectHandlerInput(void (XKeysDeviceWin::*signal)(Args...),
                             void (KeypadManager::*slot)(Args...));
    // Connects the current handler's status signal to its slot, queued,
    // through a guard that knows which handler the connection serves.
    void connectHandlerStatus();
    // Whether a status of the handler with this serial number is still the
    // service's to act on: the handler has been neither stopped nor replaced.
    bool isCurrentHandler(quint64 serial) const;

    XKeysDeviceWin* device;
    int connectedModel;
    FREContext context;
    bool attemptPending;
    quint64 attemptTicket; // the pending attempt's; a cancelled one finds another
    quint64 handlerSerial; // the current handler's; each start makes a new one
};
