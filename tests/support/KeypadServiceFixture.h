#pragma once

#include "abi/FreRuntime.h"
#include "device/KeypadStatus.h"
#include "standins/air/AirStandin.h"

#include <QString>
#include <QVector>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

class KeypadManager;
class ServiceThread;
class WorkerTaskRunner;

// A keypad manager on a worker thread of its own, the extension's
// ServiceThread, reached by queued calls as the native functions reach it,
// over the virtual HID library and the AIR runtime stand-in.
class KeypadServiceFixture
{
public:
    enum class Start
    {
        // The virtual HID library and the runtime stand-in reset, connection
        // delays at the product's values, the log capture attached and
        // cleared, and the threshold at Trace.
        Fresh,
        // The stand-ins, the logger and the delays as the test left them
        // (keypads attached, faults set).
        AsPrepared,
    };

    static FREContext testContext();

    explicit KeypadServiceFixture(FREContext context = testContext(), Start start = Start::Fresh);
    ~KeypadServiceFixture();
    KeypadServiceFixture(const KeypadServiceFixture&) = delete;
    KeypadServiceFixture& operator=(const KeypadServiceFixture&) = delete;

    KeypadManager* manager() const { return keypadManager; }

    // Queued calls by method name, as the native functions make them.
    bool invoke(const char* method, const QVector<quint32>& args = {});
    bool invokeWithInts(const char* method, const QVector<int>& args);
    bool invokeStatus(int state, const QString& info = QStringLiteral("test"));

    // Runs `work` on the worker thread and waits for it; from any thread.
    void runOnWorker(const std::function<void()>& work);
    // Waits until the worker has handled everything queued to it until now.
    void waitForWorker();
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

    // The connected statuses sent since the fixture was made (counted through
    // the runtime stand-in's event listener, which the fixture holds unless a
    // test sets another).
    bool waitForConnections(int count, int timeoutMs = 5000);
    int connections();
    // Called on the dispatching thread for every accepted status event.
    void setObserver(std::function<void(const QString& code, const QString& level)> observer);

    // Ends the worker thread and deletes the manager (and so its handler).
    void shutdown();

private:
    void onEvent(const AirStandin::StatusEvent& event);

    ServiceThread* worker;
    KeypadManager* keypadManager;
    WorkerTaskRunner* runner;
    std::mutex eventLock;
    std::condition_variable connected;
    int connectedCount = 0;
    std::function<void(const QString&, const QString&)> observer;
};
