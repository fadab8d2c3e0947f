// Input reports of every model, in any order and of any content, mixed with
// unplugging, other notifications and reconnections, delivered by the virtual
// HID library's thread to a real device handler. Checked for each input:
// - key presses and releases arrive exactly once, in order, for the keys the
//   model has, and connection statuses where they belong among them;
// - the MV-12's joystick events are exactly those of a second, plain
//   decoding of the same reports (JoystickModel below), in the same order;
// - no handle is left open once the handler is gone.
// Each report is also decoded at once by the decoder alone, on this thread,
// and checked against the same two plain decodings report by report.
#include "FuzzInput.h"

#include "device/InputReportDecoder_p.h"
#include "device/XKeysDeviceWin.h"
#include "device/XKeysDevice_p.h"
#include "standins/piehid/VirtualPieHid.h"

#include "QsLog/QsLog.h"

#include <QMetaType>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

constexpr uint32_t Handle = 7;
constexpr int MaxOperations = 256;
constexpr uint32_t IdleTimeoutMs = 10000;

const uint32_t products[] = {VPIE_PRODUCT_MV24, VPIE_PRODUCT_MV80, VPIE_PRODUCT_MV12};
const int connectedStatus[] = {XK_CONNECTED_24, XK_CONNECTED_80, XK_CONNECTED_12JOY};

[[noreturn]] void fail(const char* what, const QString& detail = QString())
{
    std::fprintf(stderr, "input report check failed: %s %s\n", what, qPrintable(detail));
    std::abort();
}

// What the handler signalled, from whichever thread it signalled on.
struct Recorder
{
    std::mutex mutex;
    QStringList events;   // "P5", "R5", "S5 Device disconnected"
    QStringList joystick; // "x,y,z"

    void add(QStringList& list, const QString& text)
    {
        std::lock_guard<std::mutex> guard(mutex);
        list << text;
    }
};

void waitIdle()
{
    if (vpieWaitIdle(IdleTimeoutMs) != 0)
        fail("the library did not get idle");
}

// The MV-12's joystick decoding written out a second time, from the report
// layout alone: X, Y and the twist counter in bytes 7 to 9, a big-endian time
// stamp in bytes 13 to 16, and byte 2 = 2 marking a report that only sets the
// reference values.
struct JoystickModel
{
    bool twistActive = false;
    int lastX = 0;
    int lastY = 0;
    int lastZ = 0;
    uint32_t lastTime = 0;
    QStringList events;

    static int signedValue(uint8_t byte) { return byte <= 128 ? byte : byte - 256; }

    void connected()
    {
        lastX = lastY = lastZ = 0;
        lastTime = 0;
    }

    void send(int x, int y, int z) { events << QStringLiteral("%1,%2,%3").arg(x).arg(y).arg(z); }

    // Returns whether the report sent an event (the last of events).
    bool report(const uint8_t* r)
    {
        const int before = events.size();
        decode(r);
        return events.size() != before;
    }

    void decode(const uint8_t* r)
    {
        if (r[2] == 2) {
            lastX = r[7];
            lastY = r[8];
            lastZ = r[9];
            return;
        }
        const int x = signedValue(r[7]);
        const int y = signedValue(r[8]);
        const uint32_t time =
            uint32_t(r[13]) << 24 | uint32_t(r[14]) << 16 | uint32_t(r[15]) << 8 | uint32_t(r[16]);
        const int step = int(r[9]) - lastZ;
        const int threshold = twistActive ? 1 : 2;
        int direction = 0;
        if (step >= threshold && step <= 49)
            direction = 1;
        else if (step <= -threshold && step >= -49)
            direction = -1;
        const bool recentTwist = twistActive && int32_t(time - lastTime) <= 199;

        if (direction != 0 && ((x == 0 && y == 0) || recentTwist)) {
            send(0, 0, direction);
            twistActive = true;
            lastX = lastY = 0;
        } else if (x == 0 && y == 0) {
            if (lastX != 0 || lastY != 0)
                send(0, 0, 0);
            lastX = lastY = 0;
        } else {
            if (x != lastX || y != lastY)
                send(x, y, 0);
            twistActive = false;
            lastX = x;
            lastY = y;
        }
        lastTime = time;
        lastZ = r[9];
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qRegisterMetaType<KEYPAD_STATUS>("KEYPAD_STATUS");
    XKeysDeviceWin::setCloseWaitMilliseconds(0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    const unsigned model = in.pick(3);
    const int columns = model == 1 ? 10 : 4;
    const uint8_t flags = in.byte();
    QsLogging::Logger::singleton().setThreshold((flags & 1) ? QsLogging::Trace : QsLogging::Info);
    {
        std::lock_guard<std::mutex> guard(deviceProcess.lock);
        deviceProcess.twist.twistActive = (flags & 2) != 0;
    }
    JoystickModel joystick;
    joystick.twistActive = (flags & 2) != 0;
    // The decoder alone, fed the same reports.
    uint8_t decoderKeys[128] = {};
    InputReportDecoder::JoystickPosition decoderPosition{0, 0, 0};
    InputReportDecoder::TwistState decoderTwist{joystick.twistActive, 0};

    vpieReset();
    vpieAttach(products[model], VPIE_SELECTOR_KEYPAD, Handle);

    Recorder recorder;
    QStringList expected;
    uint8_t keys[128] = {};
    auto* device = new XKeysDeviceWin(nullptr);
    QObject::connect(device, &XKeysDeviceWin::keyPressed, [&](int index) {
        recorder.add(recorder.events, QStringLiteral("P%1").arg(index));
    });
    QObject::connect(device, &XKeysDeviceWin::keyReleased, [&](int index) {
        recorder.add(recorder.events, QStringLiteral("R%1").arg(index));
    });
    QObject::connect(device, &XKeysDeviceWin::joystickEvent, [&](int x, int y, int z) {
        recorder.add(recorder.joystick, QStringLiteral("%1,%2,%3").arg(x).arg(y).arg(z));
    });
    QObject::connect(
        device, &XKeysDeviceWin::connectStatus, [&](KEYPAD_STATUS state, const QString& info) {
            recorder.add(recorder.events, QStringLiteral("S%1 %2").arg(int(state)).arg(info));
        });

    const auto connect = [&] {
        if (!device->connectDevice())
            fail("the keypad did not connect");
        std::memset(keys, 0, sizeof keys);
        joystick.connected();
        std::memset(decoderKeys, 0, sizeof decoderKeys);
        decoderPosition = InputReportDecoder::JoystickPosition{0, 0, 0};
        decoderTwist.lastJoystickTime = 0;
        expected << QStringLiteral("S%1 Connected").arg(connectedStatus[model]);
    };
    connect();
    bool connected = true;
    bool attached = true;

    for (int op = 0; op < MaxOperations && !in.atEnd(); ++op) {
        switch (in.pick(10)) {
        case 4: // unplugged: everything sent before it was fetched
            if (!connected)
                break;
            waitIdle();
            vpieUnplug(Handle);
            expected << QStringLiteral("S5 Device disconnected");
            connected = false;
            attached = false;
            break;
        case 5: { // a notification with an error code of its own (307 among them)
            if (!connected)
                break;
            const uint32_t error = in.pick(2) ? 307 : in.u16();
            waitIdle();
            vpieNotify(Handle, error);
            if (error == 307) {
                expected << QStringLiteral("S5 Device disconnected");
                connected = false;
            }
            break;
        }
        case 6: // plugged in again, and the handler connects again
            if (connected)
                break;
            waitIdle();
            if (!attached)
                vpieAttach(products[model], VPIE_SELECTOR_KEYPAD, Handle);
            attached = true;
            connect();
            connected = true;
            break;
        case 7:
            waitIdle();
            break;
        default: { // an input report of 0 to 40 bytes
            size_t length = 0;
            const uint8_t* bytes = in.bytes(in.pick(41), &length);
            if (!connected)
                break;
            uint8_t report[VPIE_INPUT_REPORT_LENGTH] = {};
            std::memcpy(report, bytes, qMin<size_t>(length, sizeof report));
            if (vpieQueueReport(Handle, bytes, uint32_t(length)) != 0)
                fail("the library refused a report");
            QStringList changed;
            for (int c = 0; c < columns; ++c) {
                for (int b = 0; b < 8; ++b) {
                    const int index = 8 * c + b;
                    const uint8_t bit = (report[3 + c] >> b) & 1u;
                    if (bit != keys[index]) {
                        changed << QStringLiteral("%1%2").arg(bit ? 'P' : 'R').arg(index);
                        keys[index] = bit;
                    }
                }
            }
            expected << changed;

            const InputReportDecoder::KeyChanges decoded =
                InputReportDecoder::decodeKeys(report, columns, decoderKeys);
            QStringList decodedChanges;
            for (int i = 0; i < decoded.count; ++i)
                decodedChanges << QStringLiteral("%1%2")
                                      .arg(decoded.changes[i].pressed ? 'P' : 'R')
                                      .arg(decoded.changes[i].index);
            if (decodedChanges != changed)
                fail("decoded key changes differ", QStringLiteral("\n got: %1\nwant: %2")
                                                       .arg(decodedChanges.join(QLatin1Char(' ')),
                                                            changed.join(QLatin1Char(' '))));

            if (model == 2) {
                const bool sent = joystick.report(report);
                const InputReportDecoder::JoystickEvent event =
                    InputReportDecoder::decodeJoystick(report, decoderPosition, decoderTwist);
                const QString want = sent ? joystick.events.last() : QStringLiteral("nothing");
                const QString got =
                    event.send ? QStringLiteral("%1,%2,%3").arg(event.x).arg(event.y).arg(event.z)
                               : QStringLiteral("nothing");
                if (got != want)
                    fail("decoded joystick event differs",
                         QStringLiteral("got %1, want %2").arg(got, want));
            }
            break;
        }
        }
    }
    waitIdle();
    delete device;

    {
        std::lock_guard<std::mutex> guard(recorder.mutex);
        if (recorder.events != expected)
            fail("signals differ",
                 QStringLiteral("\n got: %1\nwant: %2")
                     .arg(recorder.events.join(QLatin1Char(' ')), expected.join(QLatin1Char(' '))));
        if (recorder.joystick != joystick.events)
            fail("joystick events differ", QStringLiteral("\n got: %1\nwant: %2")
                                               .arg(recorder.joystick.join(QLatin1Char(' ')),
                                                    joystick.events.join(QLatin1Char(' '))));
    }
    if (vpieOpenHandleCount() != 0)
        fail("a handle was left open");
    return 0;
}
