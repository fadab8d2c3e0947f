/*
 * Times a bare wake-up followed by a bare queued signal. measureOnce raises requested and
 * notifies; wakeLoop stamps its waking and emits, and receive stamps the arrival on the other
 * thread, which ends the spin in measureOnce. Both stamps are plain fields published through
 * atomic counters, so each is written before its counter rises.
 */
#include "bench/keypress/HandOffFloor.h"

void HandOffReceiver::receive(int /*index*/)
{
    arrivedAt = Clock::now();
    count.fetch_add(1, std::memory_order_release);
}

HandOffFloor::HandOffFloor()
{
    receiver.moveToThread(&receiverThread);
    // Queued, as the device handler's signals are connected to the manager.
    QObject::connect(&sender, &HandOffSender::handedOver, &receiver, &HandOffReceiver::receive,
                     Qt::QueuedConnection);
    receiverThread.start();
    plainThread = std::thread([this] { wakeLoop(); });
}

HandOffFloor::~HandOffFloor()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    // The emitting thread is joined before the receiver's event loop is told to quit.
    work.notify_one();
    plainThread.join();
    receiverThread.quit();
    receiverThread.wait();
}

void HandOffFloor::wakeLoop()
{
    std::unique_lock<std::mutex> lock(mutex);
    std::size_t served = 0;
    for (;;) {
        // The condition is checked under the lock, so a request made before the thread sleeps is
        // not lost.
        work.wait(lock, [&] { return stopping || requested > served; });
        if (stopping)
            return;
        // Taking the latest value merges waiting requests: served 3 and requested 5 give one
        // emission, not two.
        served = requested;
        lock.unlock();
        wokenAt = Clock::now();
        woken.fetch_add(1, std::memory_order_release);
        emit sender.handedOver(int(served % 80));
        lock.lock();
    }
}

HandOffFloor::Sample HandOffFloor::measureOnce(int timeoutMs)
{
    Sample sample;
    const std::size_t wokenBefore = woken.load(std::memory_order_acquire);
    const std::size_t arrivedBefore = receiver.arrivals();
    const Clock::time_point start = Clock::now();
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++requested;
    }
    work.notify_one();
    const Clock::time_point deadline = start + std::chrono::milliseconds(timeoutMs);
    while (receiver.arrivals() == arrivedBefore) {
        if (Clock::now() > deadline)
            return sample;
    }
    sample.arrived = true;
    sample.totalUs = microsecondsBetween(start, receiver.lastArrival());
    if (woken.load(std::memory_order_acquire) > wokenBefore)
        sample.toWakeUs = microsecondsBetween(start, wokenAt);
    return sample;
}
