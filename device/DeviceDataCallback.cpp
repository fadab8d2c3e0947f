// Input reports: key changes, the MV-12's joystick and twist, the unplugging.
#include "DeviceDataCallback.h"

#include "DeviceSharedState.h"
#include "KeypadModel.h"
#include "XKeysDeviceWin.h"

#include "QsLog/QsLog.h"

#include <cstring>

namespace {

// Room for any input report the library delivers; the decoding reads bytes 0 to 16.
constexpr size_t ReportBufferSize = 256;

constexpr uint8_t ReferenceOnlyMarker = 2;  // MV-12 byte 2: joystick reference values only
constexpr int TwistLimit = 49;              // a larger step is the counter wrapping around
constexpr int32_t RecentTwistTicks = 199;   // time stamps at most this far apart

// A joystick byte: 0 to 128 as they are, 129 to 255 as negative values.
inline int joystickAxis(uint8_t value)
{
    return value <= 128 ? value : value - 256;
}

inline uint32_t timestampOf(const uint8_t* report)
{
    return (uint32_t(report[13]) << 24) | (uint32_t(report[14]) << 16)
           | (uint32_t(report[15]) << 8) | uint32_t(report[16]);
}

inline int twistDirection(int difference, bool active)
{
    const int threshold = active ? 1 : 2;
    if (difference >= threshold && difference <= TwistLimit)
        return 1;
    if (difference <= -threshold && difference >= -TwistLimit)
        return -1;
    return 0;
}

} // namespace

// Runs on the library's thread (and once on the handler's, at the end of a
// successful connectDevice) with deviceLock held, so the handler can neither
// be reconnected nor destroyed while a report is decoded. The signals go out
// from here; receivers connect queued and get copies on their own thread.
uint32_t PIE_API deviceDataCallback(uint8_t* /*data*/, uint32_t handle, uint32_t error)
{
    const PieHid::Api* hid = PieHid::api();
    if (!hid)
        return 1;

    std::unique_lock<std::mutex> guard(deviceLock);
    XKeysDeviceWin* device = currentDevice;
    // Only the handle the current handler holds is decoded: a late call for a
    // closed or replaced handle, or for a destroyed handler, is dropped.
    if (!device || device->handle == -1 || static_cast<uint32_t>(device->handle) != handle)
        return 1;

    // The connection is not announced yet: connectDevice decodes what waits
    // once it is (and handles an unplugging noted here).
    if (device->inputHeld) {
        if (error == PieHid::ErrorDisconnected)
            device->unplugHeld = true;
        return 1;
    }

    if (error == PieHid::ErrorDisconnected) {
        emit device->connectStatus(XK_DISCONNECTED, QStringLiteral("Device disconnected"));
        const uint32_t lost = static_cast<uint32_t>(device->handle);
        guard.unlock();
        hid->releaseDevice(lost);
        return 1;
    }

    const int columns = KeypadModels::inputColumns(device->status);
    uint8_t report[ReportBufferSize];
    for (;;) {
        std::memset(report, 0, sizeof report);
        if (hid->fetchReport(handle, report) != 0)
            break;

        uint8_t* keyState = device->keyStates;
        for (int c = 0; c < columns; ++c) {
            const uint8_t column = report[3 + c];
            for (int b = 0; b < 8; ++b, ++keyState) {
                const uint8_t bit = (column >> b) & 1u;
                if (bit == *keyState)
                    continue;
                const int index = 8 * c + b;
                if (bit) {
                    QLOG_TRACE() << "Key" << index << "pressed";
                    emit device->keyPressed(index);
                } else {
                    QLOG_TRACE() << "Key" << index << "released";
                    emit device->keyReleased(index);
                }
                *keyState = bit;
            }
        }

        if (device->status != XK_CONNECTED_12JOY)
            continue;

        if (report[2] == ReferenceOnlyMarker) {
            device->lastX = report[7];
            device->lastY = report[8];
            device->lastZ = report[9];
            continue;
        }

        const int x = joystickAxis(report[7]);
        const int y = joystickAxis(report[8]);
        const uint32_t t = timestampOf(report);
        const int direction = twistDirection(int(report[9]) - device->lastZ, twistActive);
        const bool recentTwist =
            twistActive
            && static_cast<int32_t>(t - static_cast<uint32_t>(lastJoystickTime)) <= RecentTwistTicks;

        bool send = false;
        int sentX = 0;
        int sentY = 0;
        int sentZ = 0;
        if (direction != 0 && ((x == 0 && y == 0) || recentTwist)) {
            // A twist: at the centre, or going on while the stick drifts.
            send = true;
            sentZ = direction;
            twistActive = true;
            device->lastX = 0;
            device->lastY = 0;
        } else if (x == 0 && y == 0) {
            // Back at the centre: said once.
            send = device->lastX != 0 || device->lastY != 0;
            device->lastX = 0;
            device->lastY = 0;
        } else {
            send = x != device->lastX || y != device->lastY;
            sentX = x;
            sentY = y;
            twistActive = false;
            device->lastX = x;
            device->lastY = y;
        }
        lastJoystickTime = static_cast<int32_t>(t);
        device->lastZ = report[9];

        if (send) {
            QLOG_TRACE() << "Joystick event X=" << sentX << "Y=" << sentY << "Z=" << sentZ;
            emit device->joystickEvent(sentX, sentY, sentZ);
        }
    }
    return 1;
}
