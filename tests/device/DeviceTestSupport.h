// Fixtures shared by the device handler's tests: a log recorder, a signal
// recorder, and short ways to build input reports and read back output reports.
#pragma once

#include "device/DeviceSharedState.h"
#include "device/XKeysDeviceWin.h"
#include "standins/piehid/VirtualPieHid.h"

#include "QsLog/QsLog.h"
#include "QsLog/QsLogDest.h"

#include <QByteArray>
#include <QMetaType>
#include <QObject>
#include <QStringList>
#include <QVector>

#include <initializer_list>
#include <mutex>

namespace DeviceTest {

// Every log line, recorded from whichever thread wrote it.
class LogRecorder
{
public:
    static void attachOnce()
    {
        static bool attached = false;
        if (!attached) {
            QsLogging::Logger::singleton().attachDestination(
                QsLogging::createFunctorDestination(&LogRecorder::record));
            attached = true;
        }
    }
    static void clear()
    {
        std::lock_guard<std::mutex> guard(mutex());
        lines().clear();
    }
    // The messages (level name and text, timestamp left out) in order.
    static QStringList messages()
    {
        std::lock_guard<std::mutex> guard(mutex());
        QStringList out;
        for (const QString& line : lines())
            out << line.left(5) + QLatin1Char(' ') + line.mid(30);
        return out;
    }
    static int count(const QString& message)
    {
        return messages().count(message);
    }

private:
    static void record(const QString& line, QsLogging::LogLevel)
    {
        std::lock_guard<std::mutex> guard(mutex());
        lines().append(line);
    }
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static QStringList& lines()
    {
        static QStringList l;
        return l;
    }
};

// The handler's signals as short texts, in the order they were emitted:
// "P5" pressed, "R5" released, "J-1,128,0" joystick, "S4 No Mervak device found"
// status. Recorded directly on the emitting thread (the library's, for input)
// under a mutex of the recorder's own.
class SignalRecorder : public QObject
{
public:
    explicit SignalRecorder(XKeysDeviceWin* device)
    {
        connect(device, &XKeysDeviceWin::keyPressed, this,
                [this](int index) { add(QStringLiteral("P%1").arg(index)); }, Qt::DirectConnection);
        connect(device, &XKeysDeviceWin::keyReleased, this,
                [this](int index) { add(QStringLiteral("R%1").arg(index)); }, Qt::DirectConnection);
        connect(device, &XKeysDeviceWin::joystickEvent, this,
                [this](int x, int y, int z) {
                    add(QStringLiteral("J%1,%2,%3").arg(x).arg(y).arg(z));
                },
                Qt::DirectConnection);
        connect(device, &XKeysDeviceWin::connectStatus, this,
                [this](KEYPAD_STATUS state, const QString& info) {
                    add(QStringLiteral("S%1 %2").arg(int(state)).arg(info));
                },
                Qt::DirectConnection);
    }
    QStringList events() const
    {
        std::lock_guard<std::mutex> guard(mutex);
        return recorded;
    }
    void clear()
    {
        std::lock_guard<std::mutex> guard(mutex);
        recorded.clear();
    }

private:
    void add(const QString& event)
    {
        std::lock_guard<std::mutex> guard(mutex);
        recorded << event;
    }
    mutable std::mutex mutex;
    QStringList recorded;
};

inline void registerStatusType()
{
    qRegisterMetaType<KEYPAD_STATUS>("KEYPAD_STATUS");
}

// An input report of the virtual library's length with the given bytes set.
// What every device test program sets up once: the status meta-type, the log
// recorder, and closing without the product's 250 ms waits.
inline void prepareDeviceTests()
{
    registerStatusType();
    LogRecorder::attachOnce();
    XKeysDeviceWin::setCloseWaitMilliseconds(0);
}

inline QByteArray inputReport(std::initializer_list<std::pair<int, int>> bytes)
{
    QByteArray report(VPIE_INPUT_REPORT_LENGTH, '\0');
    for (const auto& b : bytes)
        report[b.first] = char(b.second);
    return report;
}

// An input report with these keys down (index = 8 x column + row, column c in byte 3 + c).
inline QByteArray keyReport(const QVector<int>& keysDown)
{
    QByteArray report(VPIE_INPUT_REPORT_LENGTH, '\0');
    for (int key : keysDown)
        report[3 + key / 8] = char(uchar(report[3 + key / 8]) | (1u << (key % 8)));
    return report;
}

inline bool queue(uint32_t handle, const QByteArray& report)
{
    return vpieQueueReport(handle, reinterpret_cast<const uint8_t*>(report.constData()),
                           uint32_t(report.size()))
           == 0;
}

// Bytes 1 to 5 of every report sent to the handle as "command/p1/p2", with p3
// and p4 added only when one of them is not 0: "182/0/0", "181/5/1".
inline QStringList sentCommands(uint32_t handle)
{
    QStringList out;
    const uint32_t n = vpieSentCount(handle);
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t bytes[VPIE_MAX_REPORT_LENGTH] = {};
        vpieSentReport(handle, i, bytes, sizeof bytes);
        QString text = QStringLiteral("%1/%2/%3").arg(bytes[1]).arg(bytes[2]).arg(bytes[3]);
        if (bytes[4] != 0 || bytes[5] != 0)
            text += QStringLiteral("/%1/%2").arg(bytes[4]).arg(bytes[5]);
        out << text;
    }
    return out;
}

inline QStringList resetLightsCommands()
{
    return {"182/0/0", "182/1/0", "180/20/0", "179/7/0", "179/6/0", "187/150/150"};
}

inline XKeysDeviceWin* current()
{
    std::lock_guard<std::mutex> guard(deviceLock);
    return currentDevice;
}

inline void setTwistActive(bool on)
{
    std::lock_guard<std::mutex> guard(deviceLock);
    twistActive = on;
}

} // namespace DeviceTest
