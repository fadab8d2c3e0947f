#include "bench/keypress/KeySignalSpy.h"

#include "bench/keypress/KeyEventStamps.h"
#include "device/XKeysDeviceWin.h"

#include <QMetaMethod>
#include <QObject>

#include <atomic>

// Qt's signal spy hook, exported by QtCore and declared in its private
// qobject_p.h, which Debian ships only with the private development package.
QT_BEGIN_NAMESPACE
struct QSignalSpyCallbackSet
{
    typedef void (*BeginCallback)(QObject* caller, int signal_or_method_index, void** argv);
    typedef void (*EndCallback)(QObject* caller, int signal_or_method_index);
    BeginCallback signal_begin_callback, slot_begin_callback;
    EndCallback signal_end_callback, slot_end_callback;
};
void Q_CORE_EXPORT qt_register_signal_spy_callbacks(QSignalSpyCallbackSet* callback_set);
QT_END_NAMESPACE

namespace {

std::atomic<const QObject*> watchedDevice{nullptr};
std::atomic<KeyEventStamps*> watchedStamps{nullptr};
std::atomic<int> pressedSignal{-1};
std::atomic<int> releasedSignal{-1};

// The hook is given a signal's index among the signals of its class and its
// bases, which is the number of signals declared before it.
int signalIndexOf(const QMetaMethod& signal)
{
    const QMetaObject* meta = signal.enclosingMetaObject();
    int index = 0;
    for (int method = 0; method < signal.methodIndex(); ++method) {
        if (meta->method(method).methodType() == QMetaMethod::Signal)
            ++index;
    }
    return index;
}

// Runs on the emitting thread, for every signal of the process.
void signalBegins(QObject* caller, int signalIndex, void**)
{
    if (caller != watchedDevice.load(std::memory_order_acquire))
        return;
    if (signalIndex != pressedSignal.load(std::memory_order_relaxed) &&
        signalIndex != releasedSignal.load(std::memory_order_relaxed))
        return;
    if (KeyEventStamps* stamps = watchedStamps.load(std::memory_order_relaxed))
        stamps->recordEmission();
}

QSignalSpyCallbackSet spyCallbacks = {&signalBegins, nullptr, nullptr, nullptr};

} // namespace

namespace KeySignalSpy {

void install(const QObject* device, KeyEventStamps* stamps)
{
    pressedSignal.store(signalIndexOf(QMetaMethod::fromSignal(&XKeysDeviceWin::keyPressed)));
    releasedSignal.store(signalIndexOf(QMetaMethod::fromSignal(&XKeysDeviceWin::keyReleased)));
    watchedStamps.store(stamps);
    watchedDevice.store(device, std::memory_order_release);
    qt_register_signal_spy_callbacks(&spyCallbacks);
}

void remove()
{
    qt_register_signal_spy_callbacks(nullptr);
    watchedDevice.store(nullptr, std::memory_order_release);
    watchedStamps.store(nullptr);
}

} // namespace KeySignalSpy
