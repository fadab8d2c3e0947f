// Status events of the keypad manager: what the device handler reports becomes
// a status event of the AIR runtime, a pair of UTF-8 texts (the event name and
// a payload of name=value pairs).
#include "keypad/KeypadManager.h"

#include "QsLog/QsLog.h"
#include "keypad/KeypadStatusText_p.h"

#include <QByteArray>
#include <QLatin1String>
#include <QStringBuilder>

namespace {

// Payloads are built in one allocation (QStringBuilder): they are made for
// every key event.
QString keyIndexPayload(int index)
{
    return QLatin1String("KeyIndex=") % QString::number(index);
}

} // namespace

void KeypadManager::dispatchStatusEvent(const QString& code, const QString& level)
{
    if (!context) {
        QLOG_ERROR() << "Error calling FREDispatchStatusEventAsync: Invalid FREContext";
        return;
    }

    const QByteArray codeUtf8 = code.toUtf8();
    const QByteArray levelUtf8 = level.toUtf8();

    QLOG_TRACE() << "Dispatching Event to AIR application" << code << level;

    const FREResult result =
        FREDispatchStatusEventAsync(context, reinterpret_cast<const uint8_t*>(codeUtf8.constData()),
                                    reinterpret_cast<const uint8_t*>(levelUtf8.constData()));
    if (result != FRE_OK) {
        QLOG_ERROR() << "Error calling FREDispatchStatusEventAsync:" << static_cast<int>(result);
    }
}

void KeypadManager::onKeyPressed(int index)
{
    dispatchStatusEvent(QStringLiteral("KeyDownEvent"), keyIndexPayload(index));
}

void KeypadManager::onKeyReleased(int index)
{
    dispatchStatusEvent(QStringLiteral("KeyUpEvent"), keyIndexPayload(index));
}

void KeypadManager::onJoystickEvent(int x, int y, int z)
{
    dispatchStatusEvent(QStringLiteral("JoystickEvent"),
                        QLatin1String("X=") % QString::number(x) % QLatin1String("&Y=") %
                            QString::number(y) % QLatin1String("&Z=") % QString::number(z));
}

// The info text is the handler's own description; the application gets the
// status name only.
void KeypadManager::onKeyPadConnectStatus(KEYPAD_STATUS state, QString info)
{
    Q_UNUSED(info);
    const int value = static_cast<int>(state);

    connectedModel = connectedModelOf(value);
    dispatchStatusEvent(QStringLiteral("StatusEvent"),
                        QLatin1String("Status=") % keypadStatusText(value));

    // The service looks again later, unless it has been stopped or an attempt
    // is pending already.
    if (statusCallsForReconnection(value) && device)
        scheduleRetry();
}
