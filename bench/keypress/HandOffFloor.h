// The floor under the key-press road: the same two thread hand-offs with no
// work. A plain thread asleep on a condition variable is woken (as the HID
// library's delivery thread is woken by a report), and emits a signal that a
// queued connection carries to an object on a QThread's event loop (as the
// device handler's signal reaches the keypad manager).
#pragma once

#include "bench/keypress/LatencyClock.h"

#include <QObject>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

// Lives on the plain thread's side: its signal is emitted there.
class HandOffSender : public QObject
{
    Q_OBJECT
signals:
    void handedOver(int index);
};

// Lives on the QThread: stamps the arrival of each signal.
class HandOffReceiver : public QObject
{
    Q_OBJECT
public:
    std::size_t arrivals() const { return count.load(std::memory_order_acquire); }
    Clock::time_point lastArrival() const { return arrivedAt; }

public slots:
    void receive(int index);

private:
    std::atomic<std::size_t> count{0};
    Clock::time_point arrivedAt; // written before count is raised
};

class HandOffFloor
{
public:
    HandOffFloor();
    ~HandOffFloor();
    HandOffFloor(const HandOffFloor&) = delete;
    HandOffFloor& operator=(const HandOffFloor&) = delete;

    struct Sample
    {
        bool arrived = false;
        double toWakeUs = 0; // until the plain thread woke
        double totalUs = 0;  // until the queued signal arrived
    };

    // Wakes the plain thread once and waits (spinning, like the key road's
    // measurement) until the signal has arrived, at most `timeoutMs`.
    Sample measureOnce(int timeoutMs);

private:
    void wakeLoop();

    std::mutex mutex;
    std::condition_variable work;
    std::size_t requested = 0; // under mutex
    bool stopping = false;     // under mutex
    std::atomic<std::size_t> woken{0};
    Clock::time_point wokenAt; // written before woken is raised

    HandOffSender sender;
    HandOffReceiver receiver;
    QThread receiverThread;
    std::thread plainThread;
};
