#pragma once

#include "bridge/FreRuntime.h"

#include <QString>
#include <QVector>

#include <condition_variable>
#include <functional>
#include <mutex>

class KeypadManager;
class WorkerThread;

// A keypad manager on a worker thread of its own, as the extension runs it,
// reached only by queued calls. Status events go through the AIR runtime
// stand-in; the service counts the connected statuses it sends and hands
// every event to an optional observer (on the worker thread).
class WorkerService
{
public:
    explicit WorkerService(FREContext context);
    ~WorkerService();
    WorkerService(const WorkerService&) = delete;
    WorkerService& operator=(const WorkerService&) = delete;

    static FREContext testContext();

    void invoke(const char* method, const QVector<uint>& args = {});
    // Waits until the HID library has delivered what it holds and the worker
    // has handled everything queued to it until then.
    void settle();
    // Waits until the worker has handled everything queued to it until now.
    void waitForWorker();
    // Waits until `count` connected statuses were sent in all; false on time-out.
    bool waitForConnections(int count, int timeoutMs = 5000);
    int connections();

    // Called on the dispatching thread for every accepted status event.
    void setObserver(std::function<void(const QString& code, const QString& level)> observer);

    // Ends the worker thread and deletes the manager (and so its handler).
    void shutdown();

private:
    WorkerThread* worker;
    KeypadManager* manager;
    std::mutex mutex;
    std::condition_variable connected;
    int connectedCount = 0;
    std::function<void(const QString&, const QString&)> observer;
};
