/*
 * Simulates a HID library and its devices in memory, behind a single mutex. Control calls attach
 * handles, queue input reports and set faults; library calls open a handle, register a callback,
 * and fetch or send reports. Input waits in the handle's pending list while a notification in a
 * shared queue wakes one delivery thread, which runs the callback with the mutex released; the
 * callback then takes reports with fetchReport(). Of the two condition variables, work wakes the
 * delivery thread and progress wakes threads waiting for idleness or for a callback to end.
 * Members named Locked expect the caller to hold the mutex.
 */
#include "standins/piehid/VirtualHidState_p.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t Ok = 0;
constexpr uint32_t Failed = VPIE_ERROR_GENERIC;

// Verbose output goes to the standard error stream, one line per event.
void say(bool verbose, const char* format, ...)
{
    if (!verbose)
        return;
    std::va_list args;
    va_start(args, format);
    std::fputs("piehid: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    va_end(args);
}

} // namespace

VirtualHidState& VirtualHidState::instance()
{
#if defined(_WIN32)
    // Never destroyed on Windows: a DLL's statics are destroyed under the
    // loader lock after Windows has ended the other threads, so the delivery
    // thread can be neither woken nor joined there. The process exit ends it.
    static VirtualHidState* const state = new VirtualHidState;
    return *state;
#else
    static VirtualHidState state;
    return state;
#endif
}

VirtualHidState::VirtualHidState() = default;

// At process exit the delivery thread is stopped and joined, so that it never
// runs into code or data that is being torn down. A callback that is still
// running is allowed to return first.
VirtualHidState::~VirtualHidState()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Set under the mutex, or the delivery thread could test the flag, miss the change and
        // then sleep through the wake-up.
        stopping = true;
    }
    work.notify_all();
    if (delivery.joinable()) {
        if (onDeliveryThread())
            delivery.detach(); // the process ends from inside a callback
        else
            delivery.join();
    }
}

// Guards the waits in this class: a callback that waited for its own thread would never return.
// Before the first notification no delivery thread exists and the answer is false.
bool VirtualHidState::onDeliveryThread() const
{
    return std::this_thread::get_id() == deliveryId;
}

// Gives null for an unknown handle, where handles[handle] would add an entry, so queries leave the
// map unchanged. The pointer may be used only while the mutex is held.
const VirtualHidState::Handle* VirtualHidState::findLocked(uint32_t handle) const
{
    auto it = handles.find(handle);
    return it == handles.end() ? nullptr : &it->second;
}

// Looks at notifications, not at reports: a handle with pending reports but no callback still
// counts as idle.
bool VirtualHidState::idleLocked() const
{
    return queue.empty() && !callbackRunning;
}

void VirtualHidState::enqueueLocked(const Notification& notification)
{
    // The thread starts with the first notification. It blocks on the mutex the caller holds, so
    // deliveryId is set before the loop reads it.
    if (!delivery.joinable() && !stopping) {
        delivery = std::thread([this] { deliveryLoop(); });
        deliveryId = delivery.get_id();
    }
    queue.push_back(notification);
    work.notify_one();
}

void VirtualHidState::deliveryLoop()
{
    std::unique_lock<std::mutex> lock(mutex);
    // Holds a copy of the report, so the callback's buffer stays intact while other threads change
    // the pending list.
    InputReport data{};
    for (;;) {
        work.wait(lock, [this] { return stopping || !queue.empty(); });
        if (stopping)
            return;
        const Notification next = queue.front();
        queue.pop_front();

        PieDataCallback callback = nullptr;
        auto it = handles.find(next.handle);
        if (it != handles.end()) {
            Handle& state = it->second;
            // Cleared before the callback runs, so that a report arriving meanwhile queues a new
            // notification. Reports that arrive earlier share one: two reports queued before this
            // point cause a single callback, which has to call fetchReport() twice to get both.
            if (next.data)
                state.dataNotificationQueued = false;
            // A data notification is dropped if its reports have been fetched already; an error
            // notification needs no report.
            if (!next.data || !state.pending.empty())
                callback = state.callback;
            // The report is copied but not removed, so fetchReport() in the callback starts with
            // the same report.
            if (next.data && !state.pending.empty())
                data = state.pending.front();
            else
                data.fill(0);
        }
        if (!callback) {
            // This may have been the last notification, and without the wake-up waitIdle() would
            // sleep until its timeout.
            if (idleLocked())
                progress.notify_all();
            continue;
        }

        // Recorded before the mutex is released, so that a close on another thread sees the
        // running callback and waits for it.
        callbackRunning = true;
        runningHandle = next.handle;
        ++callbacks;
        lastOnDeliveryThread = onDeliveryThread();
        const bool tell = verbose;
        lock.unlock();
        // Never called with the lock held: the callback calls back into the
        // library, and its owner may take locks of its own.
        say(tell, "callback handle=%u error=%u", next.handle, next.error);
        callback(data.data(), next.handle, next.error);
        lock.lock();
        callbackRunning = false;
        progress.notify_all();
    }
}

// --- The eight library functions ---------------------------------------------

uint32_t VirtualHidState::findDevices(uint32_t vendorId, PieDeviceRecord* records, uint32_t* count)
{
    std::lock_guard<std::mutex> lock(mutex);
    // records needs room for PieHid::MaxRecords entries, as the incoming count is not read.
    if (!count || !records)
        return Failed;
    *count = 0;
    if (findFault != 0) {
        say(verbose, "pieFindDevices fails with %u", findFault);
        return findFault;
    }
    if (findNothing || vendorId != PieHid::VendorId)
        return Ok;
    // Devices are listed in the order they were attached, and those beyond the maximum are left
    // out.
    for (uint32_t handle : attachOrder) {
        if (*count == PieHid::MaxRecords)
            break;
        const Handle& state = handles[handle];
        PieDeviceRecord& record = records[*count];
        record.productId = state.productId;
        record.unused = 0;
        record.selector = state.selector;
        record.handle = handle;
        ++*count;
    }
    say(verbose, "pieFindDevices found %u", *count);
    return Ok;
}

uint32_t VirtualHidState::openDevice(uint32_t handle, uint32_t mode)
{
    std::lock_guard<std::mutex> lock(mutex);
    auto it = handles.find(handle);
    if (it == handles.end() || !it->second.attached || mode != PieHid::OpenMode)
        return Failed;
    Handle& state = it->second;
    // Tested after the handle and mode, so a set fault shows only on a call that would have
    // succeeded, and such a call does not count in opens.
    if (state.openFault != 0)
        return state.openFault;
    state.open = true;
    ++state.opens;
    say(verbose, "pieOpenDevice handle=%u", handle);
    return Ok;
}

uint32_t VirtualHidState::registerReportHandler(uint32_t handle, uint32_t kind,
                                                PieDataCallback callback)
{
    std::unique_lock<std::mutex> lock(mutex);
    auto it = handles.find(handle);
    if (it == handles.end() || !it->second.attached || !it->second.open || !callback ||
        kind != PieHid::ReportHandlerKind)
        return Failed;
    Handle& state = it->second;
    if (state.registerFault != 0)
        return state.registerFault;
    state.callback = callback;
    // Reports that came in before the registration are delivered now.
    const bool deliver = !state.pending.empty();
    // A notification still queued will reach the new callback, so a second one is not needed.
    if (deliver && !state.dataNotificationQueued) {
        state.dataNotificationQueued = true;
        enqueueLocked({handle, 0, true});
    }
    say(verbose, "pieRegisterReportHandler handle=%u", handle);
    // The wait releases the mutex, which lets the callback run before this function returns.
    if (deliver && deliverAtRegistration && !onDeliveryThread())
        progress.wait(lock, [this] { return idleLocked(); });
    return Ok;
}

uint32_t VirtualHidState::outputReportLength(uint32_t handle)
{
    std::lock_guard<std::mutex> lock(mutex);
    auto it = handles.find(handle);
    if (it == handles.end() || !it->second.attached)
        return 0;
    Handle& state = it->second;
    // Remembered because sendReport() reads this many bytes from the caller: told 10, then set to
    // 20, it goes on reading 10 until the length is asked for again.
    state.toldLength =
        state.outputLength != 0 ? state.outputLength : uint32_t(VPIE_DEFAULT_OUTPUT_LENGTH);
    return state.toldLength;
}

uint32_t VirtualHidState::fetchReport(uint32_t handle, uint8_t* report)
{
    std::lock_guard<std::mutex> lock(mutex);
    auto it = handles.find(handle);
    // A closed or released handle hands out nothing, not even to a callback
    // that was already running when it was closed.
    if (!report || it == handles.end() || !it->second.open || it->second.pending.empty())
        return Failed;
    // The caller's buffer must hold VPIE_INPUT_REPORT_LENGTH bytes, since no length is passed in.
    std::memcpy(report, it->second.pending.front().data(), VPIE_INPUT_REPORT_LENGTH);
    it->second.pending.pop_front();
    return Ok;
}

uint32_t VirtualHidState::sendReport(uint32_t handle, const uint8_t* report)
{
    uint32_t delayMs;
    {
        std::lock_guard<std::mutex> lock(mutex);
        delayMs = sendDelayMs;
    }
    // A slow keypad: the report goes out once the delay is over, and the
    // library is not locked meanwhile.
    if (delayMs != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    // The handle is looked up only after the delay, so a close or unplug during the sleep makes
    // the send fail.
    std::lock_guard<std::mutex> lock(mutex);
    auto it = handles.find(handle);
    if (!report || it == handles.end() || !it->second.attached || !it->second.open)
        return Failed;
    Handle& state = it->second;
    if (state.sendFault != 0) {
        // Counts only sends refused by a set fault, not those that fail on an unknown or closed
        // handle.
        ++state.refused;
        return state.sendFault;
    }
    // The caller's buffer is as long as the length it was told; a length set
    // later applies once the caller asks again.
    uint32_t length = state.toldLength;
    // The caller never asked for the length, so the current setting applies and its buffer must be
    // that long.
    if (length == 0)
        length =
            state.outputLength != 0 ? state.outputLength : uint32_t(VPIE_DEFAULT_OUTPUT_LENGTH);
    state.sent.emplace_back(report, report + length);
    if (verbose) {
        std::fprintf(stderr, "piehid: pieSendReport handle=%u", handle);
        for (uint32_t i = 0; i < length; ++i)
            std::fprintf(stderr, " %02x", report[i]);
        std::fputc('\n', stderr);
    }
    return Ok;
}

// Closing and releasing end the registration and drop pending input. When the
// call comes from another thread than the delivery thread, it returns only
// after a callback that is running for the handle has returned, so that the
// caller may free what the callback uses.
uint32_t VirtualHidState::endUseLocked(std::unique_lock<std::mutex>& lock, uint32_t handle,
                                       bool release)
{
    // Adds an entry for an unknown handle, so a stray close is counted too, though it returns
    // Failed.
    Handle& state = handles[handle];
    release ? ++state.releases : ++state.closes;
    // Read before open is cleared: a handle unplugged while open can still be closed with Ok, but
    // closing it again gives Failed.
    const bool known = state.attached || state.open;
    state.open = false;
    // With no callback, deliveryLoop() drops what is still queued for the handle.
    state.callback = nullptr;
    state.pending.clear();
    say(verbose, "%s handle=%u", release ? "pieReleaseDevice" : "pieCloseDevice", handle);
    if (!onDeliveryThread())
        progress.wait(lock, [&] { return !(callbackRunning && runningHandle == handle); });
    return known ? Ok : Failed;
}

uint32_t VirtualHidState::closeDevice(uint32_t handle)
{
    std::unique_lock<std::mutex> lock(mutex);
    return endUseLocked(lock, handle, false);
}

uint32_t VirtualHidState::releaseDevice(uint32_t handle)
{
    std::unique_lock<std::mutex> lock(mutex);
    return endUseLocked(lock, handle, true);
}

// --- Control -------------------------------------------------------------------

void VirtualHidState::reset()
{
    // Must come before the lock, because waitIdle() takes the same mutex. After 10 seconds, or at
    // once inside a callback, the reset goes ahead even though work is left.
    waitIdle(10000);
    std::lock_guard<std::mutex> lock(mutex);
    handles.clear();
    attachOrder.clear();
    queue.clear();
    callbacks = 0;
    lastOnDeliveryThread = false;
    findFault = 0;
    findNothing = false;
    deliverAtRegistration = false;
    sendDelayMs = 0;
    verbose = false;
    progress.notify_all();
}

void VirtualHidState::setVerbose(bool on)
{
    std::lock_guard<std::mutex> lock(mutex);
    verbose = on;
}

int VirtualHidState::attach(uint32_t productId, uint32_t selector, uint32_t handle)
{
    std::lock_guard<std::mutex> lock(mutex);
    // An existing entry is reused, so faults set before attaching take effect, and a handle
    // attached again keeps its counts, its open flag and its callback.
    Handle& state = handles[handle];
    if (state.attached)
        return -1;
    state.attached = true;
    state.productId = productId;
    state.selector = selector;
    attachOrder.push_back(handle);
    say(verbose, "attach product=%u selector=%u handle=%u", productId, selector, handle);
    return 0;
}

// Keeps open and callback, so that a disconnect notification can still be delivered and the owner
// can still close the handle.
void VirtualHidState::removeFromEnumerationLocked(uint32_t handle, Handle& state)
{
    state.attached = false;
    state.pending.clear();
    attachOrder.erase(std::remove(attachOrder.begin(), attachOrder.end(), handle),
                      attachOrder.end());
}

int VirtualHidState::detach(uint32_t handle)
{
    std::lock_guard<std::mutex> lock(mutex);
    auto it = handles.find(handle);
    if (it == handles.end() || !it->second.attached)
        return -1;
    removeFromEnumerationLocked(handle, it->second);
    say(verbose, "detach handle=%u", handle);
    return 0;
}

int VirtualHidState::unplug(uint32_t handle)
{
    std::lock_guard<std::mutex> lock(mutex);
    auto it = handles.find(handle);
    if (it == handles.end() || !it->second.attached)
        return -1;
    removeFromEnumerationLocked(handle, it->second);
    enqueueLocked({handle, VPIE_ERROR_DISCONNECTED, false});
    say(verbose, "unplug handle=%u", handle);
    return 0;
}

int VirtualHidState::queueReport(uint32_t handle, const uint8_t* report, uint32_t length)
{
    if (length > VPIE_MAX_REPORT_LENGTH || (!report && length != 0))
        return -1;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = handles.find(handle);
    if (it == handles.end() || !it->second.attached)
        return -1;
    Handle& state = it->second;
    InputReport& stored = state.pending.emplace_back();
    const uint32_t copied = std::min<uint32_t>(length, VPIE_INPUT_REPORT_LENGTH);
    if (copied != 0)
        std::memcpy(stored.data(), report, copied);
    // A 3-byte report is stored as those 3 bytes followed by zeros, so every stored report has
    // full length.
    std::fill(stored.begin() + copied, stored.end(), uint8_t(0));
    // Without a callback the report just waits; registerReportHandler() queues the notification
    // later.
    if (!state.dataNotificationQueued && state.callback) {
        state.dataNotificationQueued = true;
        enqueueLocked({handle, 0, true});
    }
    return 0;
}

int VirtualHidState::notify(uint32_t handle, uint32_t error)
{
    std::lock_guard<std::mutex> lock(mutex);
    auto it = handles.find(handle);
    if (it == handles.end() || !it->second.attached)
        return -1;
    // Unlike data notifications these are not merged: three calls queue three notifications.
    enqueueLocked({handle, error, false});
    return 0;
}

int VirtualHidState::waitIdle(uint32_t timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex);
    if (onDeliveryThread())
        return -1; // a callback cannot wait for itself
    // The condition is tested before any waiting, so a timeout of 0 just reports the present
    // state.
    const bool idle = progress.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                        [this] { return idleLocked(); });
    return idle ? 0 : -1;
}

uint32_t VirtualHidState::pendingReports(uint32_t handle)
{
    std::lock_guard<std::mutex> lock(mutex);
    const Handle* state = findLocked(handle);
    return state ? uint32_t(state->pending.size()) : 0;
}

uint32_t VirtualHidState::callbackCount()
{
    std::lock_guard<std::mutex> lock(mutex);
    return callbacks;
}

int VirtualHidState::lastCallbackOnDeliveryThread()
{
    std::lock_guard<std::mutex> lock(mutex);
    return lastOnDeliveryThread ? 1 : 0;
}

uint32_t VirtualHidState::sentCount(uint32_t handle)
{
    std::lock_guard<std::mutex> lock(mutex);
    const Handle* state = findLocked(handle);
    return state ? uint32_t(state->sent.size()) : 0;
}

uint32_t VirtualHidState::sentReport(uint32_t handle, uint32_t index, uint8_t* out,
                                     uint32_t capacity)
{
    std::lock_guard<std::mutex> lock(mutex);
    const Handle* state = findLocked(handle);
    if (!state || index >= state->sent.size())
        return 0;
    const std::vector<uint8_t>& report = state->sent[index];
    if (out)
        std::memcpy(out, report.data(), std::min<std::size_t>(capacity, report.size()));
    return uint32_t(report.size());
}

void VirtualHidState::clearSent(uint32_t handle)
{
    std::lock_guard<std::mutex> lock(mutex);
    auto it = handles.find(handle);
    if (it != handles.end()) {
        it->second.sent.clear();
        // The fault itself stays set, so later sends are still refused.
        it->second.refused = 0;
    }
}

uint32_t VirtualHidState::refusedCount(uint32_t handle)
{
    std::lock_guard<std::mutex> lock(mutex);
    const Handle* state = findLocked(handle);
    return state ? state->refused : 0;
}

bool VirtualHidState::isOpen(uint32_t handle)
{
    std::lock_guard<std::mutex> lock(mutex);
    const Handle* state = findLocked(handle);
    return state && state->open;
}

bool VirtualHidState::isRegistered(uint32_t handle)
{
    std::lock_guard<std::mutex> lock(mutex);
    const Handle* state = findLocked(handle);
    return state && state->callback;
}

uint32_t VirtualHidState::openCount(uint32_t handle)
{
    std::lock_guard<std::mutex> lock(mutex);
    const Handle* state = findLocked(handle);
    return state ? state->opens : 0;
}

uint32_t VirtualHidState::closeCount(uint32_t handle)
{
    std::lock_guard<std::mutex> lock(mutex);
    const Handle* state = findLocked(handle);
    return state ? state->closes : 0;
}

uint32_t VirtualHidState::releaseCount(uint32_t handle)
{
    std::lock_guard<std::mutex> lock(mutex);
    const Handle* state = findLocked(handle);
    return state ? state->releases : 0;
}

uint32_t VirtualHidState::openHandleCount()
{
    std::lock_guard<std::mutex> lock(mutex);
    // Includes handles that were detached while open, as only the open flag is looked at.
    return uint32_t(std::count_if(handles.begin(), handles.end(),
                                  [](const auto& entry) { return entry.second.open; }));
}

void VirtualHidState::failFind(uint32_t result)
{
    std::lock_guard<std::mutex> lock(mutex);
    findFault = result;
}

void VirtualHidState::findNone(bool on)
{
    std::lock_guard<std::mutex> lock(mutex);
    findNothing = on;
}

void VirtualHidState::failOpen(uint32_t handle, uint32_t result)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Creates the entry if needed, so a fault can be set before attach().
    handles[handle].openFault = result;
}

void VirtualHidState::failRegister(uint32_t handle, uint32_t result)
{
    std::lock_guard<std::mutex> lock(mutex);
    handles[handle].registerFault = result;
}

void VirtualHidState::failSend(uint32_t handle, uint32_t result)
{
    std::lock_guard<std::mutex> lock(mutex);
    handles[handle].sendFault = result;
}

void VirtualHidState::setOutputLength(uint32_t handle, uint32_t length)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Changes what outputReportLength() will answer next, not the length the caller was told
    // before.
    handles[handle].outputLength = length;
}

void VirtualHidState::deliverDuringRegistration(bool on)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Matters only to a registration that finds reports waiting.
    deliverAtRegistration = on;
}

void VirtualHidState::setSendDelay(uint32_t milliseconds)
{
    std::lock_guard<std::mutex> lock(mutex);
    // A send that is already sleeping keeps the delay it started with.
    sendDelayMs = milliseconds;
}
