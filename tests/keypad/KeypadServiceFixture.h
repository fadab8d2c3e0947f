#pragma once

#include "bridge/FreRuntime.h"
#include "device/KeypadStatus.h"
#include "standins/air/AirStandin.h"

#include <QString>
#include <QVector>

#include <functional>
#include <string>

class KeypadManager;
class QThread;
class WorkerTaskRunner;

// A keypad manager on a worker thread of its own, as the extension runs it,
// over the virtual HID library and the AIR runtime stand-in (both reset, and
// the log capture cleared, when the fixture is made).
class KeypadServiceFixture
{
public:
    static FREContext testContext();

    explicit KeypadServiceFixture(FREContext context = testContext());
    ~KeypadServiceFixture();
    KeypadServiceFixture(const KeypadServiceFixture&) = delete;
    KeypadServiceFixture& operator=(const KeypadServiceFixture&) = delete;

    KeypadManager* manager() const { return keypadManager; }

    // Queued calls by method name, as the native functions make them.
    bool invoke(const char* method, const QVector<quint32>& args = {});
    bool invokeWithInts(const char* method, const QVector<int>& args);
    bool invokeStatus(int state, const QString& info = QStringLiteral("test"));

    // Runs `work` on the worker thread and waits for it.
    void runOnWorker(const std::function<void()>& work);
    // Waits until the HID library has delivered everything queued and the
    // manager has handled what was queued to it, including what that queued.
    void settle();
    bool isKeypadConnected();
    // Children of the manager that are device handlers.
    int handlerCount();

    // Holds the worker thread in one event until released.
    void holdWorker();
    void releaseWorker();

    // Starts the service and waits for the status event that names `status`.
    bool startAndWaitFor(const QString& status, int timeoutMs = 3000);
    // Position of the next status event "Status=<status>" at or after `from`.
    long waitForStatus(const QString& status, int timeoutMs, std::size_t from = 0,
                       AirStandin::StatusEvent* found = nullptr);

    // Ends the worker thread and deletes the manager (and so its handler).
    void shutdown();

private:
    QThread* worker;
    KeypadManager* keypadManager;
    WorkerTaskRunner* runner;
};

// The report bytes after the leading 0: command and four parameters.
QVector<QByteArray> sentCommands(uint32_t handle);
QByteArray command(int code, int p1 = 0, int p2 = 0, int p3 = 0, int p4 = 0);
// What the manager sends when it stops: lights reset, both indicators off.
QVector<QByteArray> lightResetCommands();
