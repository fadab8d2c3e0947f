// Fixtures shared by the device handler's tests: a signal recorder and short
// ways to build input reports.
#pragma once

#include "device/XKeysDeviceWin.h"
#include "device/XKeysDevice_p.h"
#include "standins/piehid/VirtualPieHid.h"

#include "LogCapture.h"
#include "SentReports.h"

#include <QByteArray>
#include <QMetaType>
#include <QObject>
#include <QStringList>
#include <QVector>

#include <initializer_list>
#include <mutex>

namespace DeviceTest {

// The handler's signals as short texts, in the order they were emitted:
// "P5" pressed, "R5" released, "J-1,128,0" joystick, "S4 No Mervak device found"
// status. Recorded directly on the emitting thread (the library's, for input)
// under a mutex of the recorder's own.
class SignalRecorder : public QObject
{
public:
    explicit SignalRecorder(XKeysDeviceWin* device)
    {
        connect(
            device, &XKeysDeviceWin::keyPressed, this,
            [this](int index) { add(QStringLiteral("P%1").arg(index)); }, Qt::DirectConnection);
        connect(
            device, &XKeysDeviceWin::keyReleased, this,
            [this](int index) { add(QStringLiteral("R%1").arg(index)); }, Qt::DirectConnection);
        connect(
            device, &XKeysDeviceWin::joystickEvent, this,
            [this](int x, int y, int z) { add(QStringLiteral("J%1,%2,%3").arg(x).arg(y).arg(z)); },
            Qt::DirectConnection);
        connect(
            device, &XKeysDeviceWin::connectStatus, this,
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
// capture, and closing without the product's 250 ms waits.
inline void prepareDeviceTests()
{
    registerStatusType();
    LogCapture::attach();
    XKeysDeviceWin::setCloseWaitMilliseconds(0);
}

inline QByteArray inputReport(std::initializer_list<std::pair<int, int>> bytes)
{
    QByteArray report(VPIE_INPUT_REPORT_LENGTH, '\0');
    for (const auto& b : bytes)
        report[b.first] = char(b.second);
    return report;
}

// An MV-80's input report with these keys down (index = 8 x column + row), as
// the virtual library builds it.
inline QByteArray keyReport(const QVector<int>& keysDown)
{
    QByteArray report(VPIE_INPUT_REPORT_LENGTH, '\0');
    vpieBuildKeyReport(VPIE_PRODUCT_MV80, keysDown.constData(), uint32_t(keysDown.size()),
                       reinterpret_cast<uint8_t*>(report.data()), uint32_t(report.size()));
    return report;
}

inline bool queue(uint32_t handle, const QByteArray& report)
{
    return vpieQueueReport(handle, reinterpret_cast<const uint8_t*>(report.constData()),
                           uint32_t(report.size())) == 0;
}

inline XKeysDeviceWin* current()
{
    std::lock_guard<std::mutex> guard(deviceProcess.lock);
    return deviceProcess.current;
}

inline void setTwistActive(bool on)
{
    std::lock_guard<std::mutex> guard(deviceProcess.lock);
    deviceProcess.twist.twistActive = on;
}

} // namespace DeviceTest
