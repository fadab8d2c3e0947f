// The input side: the data callback, with key changes, the MV-12's joystick and
// twist, and the unplugging.
#include "device/XKeysDeviceWin.h"

#include "device/InputReportDecoder_p.h"
#include "device/PieHidBinding_p.h"
#include "device/XKeysDevice_p.h"

#include "QsLog/QsLog.h"

#include <cstring>

namespace {

// Room for any input report the library delivers; the decoding reads bytes 0 to 16.
constexpr size_t ReportBufferSize = 256;
static_assert(ReportBufferSize >= size_t(InputReportDecoder::DecodedBytes),
              "the buffer holds every byte the decoding reads");

// One fetched report: its key changes, then, on the MV-12, its joystick. Runs
// with the device lock held.
void handleReport(XKeysDeviceWin& device, XKeysDeviceContext& context, const uint8_t* report,
                  int columns)
{
    const InputReportDecoder::KeyChanges keys =
        InputReportDecoder::decodeKeys(report, columns, context.keyStates);
    for (int i = 0; i < keys.count; ++i) {
        const InputReportDecoder::KeyChange& change = keys.changes[i];
        if (change.pressed) {
            QLOG_TRACE() << "Key" << change.index << "pressed";
            emit device.keyPressed(change.index);
        } else {
            QLOG_TRACE() << "Key" << change.index << "released";
            emit device.keyReleased(change.index);
        }
    }

    if (context.status != XK_CONNECTED_12JOY)
        return;

    const InputReportDecoder::JoystickEvent event =
        InputReportDecoder::decodeJoystick(report, context.joystick, deviceProcess.twist);

    if (event.send) {
        QLOG_TRACE() << "Joystick event X=" << event.x << "Y=" << event.y << "Z=" << event.z;
        emit device.joystickEvent(event.x, event.y, event.z);
    }
}

} // namespace

// Runs on the library's thread (and once on the handler's, at the end of a
// successful connectDevice) with the device lock held, so the handler can neither
// be reconnected nor destroyed while a report is decoded. The signals go out
// from here; receivers connect queued and get copies on their own thread.
uint32_t PIE_API deviceDataCallback(uint8_t* /*data*/, uint32_t handle, uint32_t error)
{
    const PieHid::Api* hid = PieHid::api();
    if (!hid)
        return 1;

    std::unique_lock<std::mutex> guard(deviceProcess.lock);
    XKeysDeviceWin* device = deviceProcess.current;
    // Only the handle the current handler holds is decoded: a late call for a
    // closed or replaced handle, or for a destroyed handler, is dropped.
    if (!device)
        return 1;
    XKeysDeviceContext& context = *device->context;
    if (context.handle == -1 || static_cast<uint32_t>(context.handle) != handle)
        return 1;

    // The connection is not announced yet: connectDevice decodes what waits
    // once it is (and handles an unplugging noted here).
    if (context.inputHeld) {
        if (error == PieHid::ErrorDisconnected)
            context.unplugHeld = true;
        return 1;
    }

    if (error == PieHid::ErrorDisconnected) {
        emit device->connectStatus(XK_DISCONNECTED, QStringLiteral("Device disconnected"));
        const uint32_t lost = static_cast<uint32_t>(context.handle);
        guard.unlock();
        hid->releaseDevice(lost);
        return 1;
    }

    const int columns = KeypadModels::byStatus(context.status).keyColumns;
    uint8_t report[ReportBufferSize];
    for (;;) {
        std::memset(report, 0, sizeof report);
        if (hid->fetchReport(handle, report) != 0)
            break;
        handleReport(*device, context, report, columns);
    }
    return 1;
}
