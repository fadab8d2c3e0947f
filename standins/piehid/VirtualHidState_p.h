// The state of the virtual HID library: attached keypads, per-handle state,
// records and faults, and the delivery thread that calls the registered data
// callbacks. One instance per process (VirtualHidState::instance()); every
// member function is thread-safe.
#pragma once

#include "abi/PieHid.h"
#include "standins/piehid/VirtualPieHid.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

// Plays the keypads' part in memory: the library calls and the test controls work on the same
// per-handle entries, guarded by one mutex. Input goes from queueReport() into a handle's pending
// reports; the delivery thread is then woken to run the registered callback, which takes the
// reports out with fetchReport(). Output goes the other way, from sendReport() into a list that
// the test reads back. A handle has to be attached, opened and registered, in that order, before
// its input reaches a callback.
class VirtualHidState
{
public:
    using InputReport = std::array<uint8_t, VPIE_INPUT_REPORT_LENGTH>;

    static VirtualHidState& instance();

    VirtualHidState(const VirtualHidState&) = delete;
    VirtualHidState& operator=(const VirtualHidState&) = delete;

    // The eight library functions.
    uint32_t findDevices(uint32_t vendorId, PieDeviceRecord* records, uint32_t* count);
    uint32_t openDevice(uint32_t handle, uint32_t mode);
    uint32_t registerReportHandler(uint32_t handle, uint32_t kind, PieDataCallback callback);
    uint32_t outputReportLength(uint32_t handle);
    uint32_t fetchReport(uint32_t handle, uint8_t* report);
    uint32_t sendReport(uint32_t handle, const uint8_t* report);
    uint32_t closeDevice(uint32_t handle);
    uint32_t releaseDevice(uint32_t handle);

    // Control.
    void reset();
    void setVerbose(bool on);
    int attach(uint32_t productId, uint32_t selector, uint32_t handle);
    int detach(uint32_t handle);
    int unplug(uint32_t handle);
    int queueReport(uint32_t handle, const uint8_t* report, uint32_t length);
    int notify(uint32_t handle, uint32_t error);
    int waitIdle(uint32_t timeoutMs);
    uint32_t pendingReports(uint32_t handle);
    uint32_t callbackCount();
    int lastCallbackOnDeliveryThread();

    uint32_t sentCount(uint32_t handle);
    uint32_t sentReport(uint32_t handle, uint32_t index, uint8_t* out, uint32_t capacity);
    void clearSent(uint32_t handle);
    uint32_t refusedCount(uint32_t handle);

    bool isOpen(uint32_t handle);
    bool isRegistered(uint32_t handle);
    uint32_t openCount(uint32_t handle);
    uint32_t closeCount(uint32_t handle);
    uint32_t releaseCount(uint32_t handle);
    uint32_t openHandleCount();

    void failFind(uint32_t result);
    void findNone(bool on);
    void failOpen(uint32_t handle, uint32_t result);
    void failRegister(uint32_t handle, uint32_t result);
    void failSend(uint32_t handle, uint32_t result);
    void setOutputLength(uint32_t handle, uint32_t length);
    void deliverDuringRegistration(bool on);
    void setSendDelay(uint32_t milliseconds);

private:
    struct Handle
    {
        bool attached = false;
        uint32_t productId = 0;
        uint32_t selector = 0;
        bool open = false;
        PieDataCallback callback = nullptr;
        uint32_t opens = 0;
        uint32_t closes = 0;
        uint32_t releases = 0;
        // The element type fixes a stored report at 33 bytes: a 3-byte report gains 30 zeros, and
        // a longer one has no room past its 33rd byte.
        std::deque<InputReport> pending;
        bool dataNotificationQueued = false;
        // Each record has a length of its own, because setOutputLength() can change the length
        // between two sends.
        std::vector<std::vector<uint8_t>> sent;
        uint32_t refused = 0;
        uint32_t openFault = 0;
        uint32_t registerFault = 0;
        uint32_t sendFault = 0;
        uint32_t outputLength = 0; // 0: the default length
        uint32_t toldLength = 0;   // what pieOutputReportLength last answered
    };
    struct Notification
    {
        uint32_t handle;
        uint32_t error;
        // The error code cannot stand in for this flag, since notify() takes any code, 0 included,
        // without a report behind it.
        bool data; // input reports are pending; skipped when they are gone
    };

    VirtualHidState();
    ~VirtualHidState();

    bool onDeliveryThread() const;
    void enqueueLocked(const Notification& notification);
    void removeFromEnumerationLocked(uint32_t handle, Handle& state);
    // Takes the caller's lock by reference so that a wait for a running callback can release the
    // mutex; that callback may itself call into the library and would otherwise block for good.
    uint32_t endUseLocked(std::unique_lock<std::mutex>& lock, uint32_t handle, bool release);
    bool idleLocked() const;
    const Handle* findLocked(uint32_t handle) const;
    void deliveryLoop();

    mutable std::mutex mutex;
    std::condition_variable work;     // the delivery thread waits here
    std::condition_variable progress; // idle and callback-returned waiters wait here
    std::unordered_map<uint32_t, Handle> handles;
    // The map has no order of its own, so attachment order is kept here for findDevices().
    std::vector<uint32_t> attachOrder;
    std::deque<Notification> queue;
    bool callbackRunning = false;
    // Means something only while callbackRunning is true. One value is enough because a single
    // thread makes the callbacks, one after another.
    uint32_t runningHandle = 0;
    uint32_t callbacks = 0;
    bool lastOnDeliveryThread = false;
    uint32_t findFault = 0;
    bool findNothing = false;
    bool deliverAtRegistration = false;
    uint32_t sendDelayMs = 0;
    bool verbose = false;
    bool stopping = false;
    // Must be joined before it is destroyed: destroying a joinable std::thread ends the process.
    std::thread delivery;
    std::thread::id deliveryId;
};
