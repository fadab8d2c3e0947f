#include "piehid-hidapi/HidLibrary.h"

#include "piehid-hidapi/KeypadSelector.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>

#if defined(_WIN32)
#  include <process.h>
#else
#  include <pthread.h>
#  include <unistd.h>
#endif

namespace HidapiPie {

namespace {

constexpr uint32_t UnpluggedError = PieHid::ErrorDisconnected;

// Processes fork only outside Windows; the id tells a forked child.
int currentProcess()
{
#if defined(_WIN32)
    return _getpid();
#else
    return static_cast<int>(::getpid());
#endif
}

// One write for the whole line. (Not fprintf: on Windows that brings in
// MinGW's own formatted output, floating point and all.)
void sayError(const std::string& text)
{
    const std::string line = "piehid: Error: " + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

} // namespace

// An open device node, shared by the library's table and its reader thread.
struct HidLibrary::OpenHandle
{
    uint32_t handle = 0;
    std::unique_ptr<InputReader> reading;   // read by the reader thread only; woken by others
    std::unique_ptr<ReportChannel> writing; // a second open of the node, for output reports
    ReportLayout layout;
    uint32_t inputLength = 0;  // bytes pieFetchReport copies
    uint32_t outputLength = 0; // bytes pieSendReport takes

    std::atomic<bool> stopRequested{false};

    std::mutex mutex;                // guards everything below
    std::condition_variable changed; // the reader has ended
    PieDataCallback callback = nullptr;
    std::deque<std::vector<uint8_t>> pending;
    bool undelivered = false; // reports came in since the last callback
    bool gone = false;        // unplugged
    bool finished = false;    // the reader thread has left its loop
    std::mutex writeMutex;    // one output report at a time
};

HidLibrary::HidLibrary(std::unique_ptr<DeviceBackend> backend)
    : m_backend(std::move(backend)), m_process(currentProcess())
{
}

HidLibrary::~HidLibrary()
{
    if (currentProcess() != m_process) {
        // The end of a forked child (exit() destroys the process's library):
        // the reader threads run in the parent only, and a lock may have been
        // held there at the fork. The child's copies of the open handles are
        // left as they are, kept where the leak checker sees them; their
        // descriptors close with the child.
        static auto* const forkedOpen = new std::map<uint32_t, OpenEntry>();
        static auto* const forkedRetired = new std::vector<std::thread>();
        forkedOpen->swap(m_open);
        forkedRetired->swap(m_retired);
        return;
    }
    std::map<uint32_t, OpenEntry> open;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        open.swap(m_open);
    }
    for (auto& entry : open)
        stopReader(entry.second);
    joinRetired();
}

// --- Enumeration ---------------------------------------------------------------

uint32_t HidLibrary::findDevices(uint32_t vendorId, PieDeviceRecord* records, uint32_t* count)
{
    if (!records || !count)
        return Failed;
    *count = 0;
    joinRetired();
    const std::vector<DeviceInfo> devices =
        vendorId <= 0xFFFF ? m_backend->enumerate(static_cast<uint16_t>(vendorId))
                           : std::vector<DeviceInfo>();

    std::lock_guard<std::mutex> lock(m_mutex);
    std::map<std::string, uint32_t> handleByPath;
    std::map<uint32_t, Attachment> attached;
    for (const DeviceInfo& device : devices) {
        if (handleByPath.count(device.path))
            continue;
        uint32_t handle;
        auto known = m_handleByPath.find(device.path);
        if (known != m_handleByPath.end()) {
            handle = known->second;
            attached[handle] = m_attached[handle];
        } else {
            handle = m_nextHandle++;
            if (m_nextHandle == 0xFFFFFFFFu) // -1 means "no handle" to callers
                m_nextHandle = 1;
            attached[handle].path = device.path;
        }
        handleByPath[device.path] = handle;
        if (*count < PieHid::MaxRecords) {
            PieDeviceRecord& record = records[*count];
            record.productId = device.productId;
            record.unused = 0;
            record.selector = selectorForUsagePage(device.usagePage);
            record.handle = handle;
            ++*count;
        }
    }
    // A node that is no longer listed is detached: should it come back, it
    // gets a new handle. An open handle stays usable until it is closed.
    m_handleByPath.swap(handleByPath);
    m_attached.swap(attached);
    return Ok;
}

void HidLibrary::forgetAttachment(uint32_t handle)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_attached.find(handle);
    if (it == m_attached.end())
        return;
    m_handleByPath.erase(it->second.path);
    m_attached.erase(it);
}

// --- Opening -------------------------------------------------------------------

// Callers retry a failed open every few seconds: each attachment says why once.
void HidLibrary::reportOnce(uint32_t handle, const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_attached.find(handle);
    if (it == m_attached.end() || it->second.errorReported)
        return;
    it->second.errorReported = true;
    sayError(text);
}

uint32_t HidLibrary::openDevice(uint32_t handle, uint32_t mode)
{
    if (mode != PieHid::OpenMode)
        return Failed;
    joinRetired();
    std::string path;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_open.count(handle))
            return Ok;
        auto it = m_attached.find(handle);
        if (it == m_attached.end())
            return Failed;
        path = it->second.path;
    }

    auto device = std::make_shared<OpenHandle>();
    device->handle = handle;
    OpenError error = OpenError::None;
    device->reading = m_backend->openReader(path, &error);
    if (device->reading)
        device->writing = m_backend->open(path, &error);
    if (!device->reading || !device->writing) {
        if (error != OpenError::PermissionDenied)
            return Failed;
        reportOnce(handle, "permission denied opening " + path +
                               " (a Mervak keypad): install the udev rule 70-mervak-keypads.rules "
                               "into /etc/udev/rules.d/, run 'udevadm control --reload' and "
                               "'udevadm trigger' (or plug the keypad in again)");
        return FailedPermission;
    }

    if (!m_backend->reportLayout(path, &device->layout)) {
        reportOnce(handle, "cannot read the report descriptor of " + path);
        return Failed;
    }
    // Byte 0 is the report id, numbered or not; the data follow.
    const uint64_t outputLength = 1 + device->layout.outputBytes;
    if (outputLength > MaxOutputReportLength) {
        reportOnce(handle, "the report descriptor of " + path + " declares an output report of " +
                               std::to_string(outputLength) + " bytes, more than " +
                               std::to_string(MaxOutputReportLength));
        return Failed;
    }
    device->outputLength = static_cast<uint32_t>(outputLength);
    device->inputLength =
        static_cast<uint32_t>(std::min<uint64_t>(1 + device->layout.inputBytes, MaxReportLength));

    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_open.count(handle))
        return Ok; // opened meanwhile by another thread; this one is dropped
    OpenEntry& entry = m_open[handle];
    entry.device = device;
    ++m_runningReaders;
    entry.reader = std::thread([this, device] { readLoop(device); });
    return Ok;
}

// --- The reader thread -----------------------------------------------------------

void HidLibrary::readLoop(const std::shared_ptr<OpenHandle>& device)
{
#if defined(__linux__)
    // Named for whoever looks at the process's threads (ps, top, a debugger).
    pthread_setname_np(pthread_self(), ReaderThreadName);
#endif
    OpenHandle& d = *device;
    // Without numbered reports hidraw leaves the id out: byte 0 stays 0.
    const std::size_t idSlot = d.layout.numbered ? 0 : 1;
    std::vector<uint8_t> buffer(MaxReportLength + 1, 0);
    for (;;) {
        deliverPending(d);
        if (d.stopRequested)
            break;
        const int length = d.reading->read(buffer.data() + idSlot, buffer.size() - idSlot);
        if (d.stopRequested)
            break;
        if (length == 0)
            continue; // woken (by a registration), or a signal of the application's
        if (length < 0) {
            reportUnplugged(d);
            break;
        }
        std::vector<uint8_t> report(d.inputLength, 0);
        std::memcpy(report.data(), buffer.data(),
                    std::min<std::size_t>(report.size(), idSlot + std::size_t(length)));
        std::lock_guard<std::mutex> lock(d.mutex);
        if (d.pending.size() == MaxPendingReports)
            d.pending.pop_front(); // as hidraw does: the oldest report gives way
        d.pending.push_back(std::move(report));
        d.undelivered = true;
    }
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        d.finished = true;
    }
    d.changed.notify_all();
    --m_runningReaders;
}

void HidLibrary::deliverPending(OpenHandle& d)
{
    std::unique_lock<std::mutex> lock(d.mutex);
    if (!d.callback || !d.undelivered || d.pending.empty() || d.stopRequested)
        return;
    d.undelivered = false;
    const PieDataCallback callback = d.callback;
    std::vector<uint8_t> data = d.pending.front();
    lock.unlock();
    // The callback fetches the pending reports and may close the handle.
    callback(data.data(), d.handle, 0);
}

void HidLibrary::reportUnplugged(OpenHandle& d)
{
    forgetAttachment(d.handle);
    PieDataCallback callback;
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        d.gone = true;
        d.pending.clear();
        callback = d.stopRequested ? nullptr : d.callback;
    }
    uint8_t nothing[MaxReportLength] = {};
    if (callback)
        callback(nothing, d.handle, UnpluggedError);
}

// --- Reports -------------------------------------------------------------------

std::shared_ptr<HidLibrary::OpenHandle> HidLibrary::findOpen(uint32_t handle)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_open.find(handle);
    return it == m_open.end() ? nullptr : it->second.device;
}

uint32_t HidLibrary::registerReportHandler(uint32_t handle, uint32_t kind, PieDataCallback callback)
{
    if (kind != PieHid::ReportHandlerKind || !callback)
        return Failed;
    std::shared_ptr<OpenHandle> device = findOpen(handle);
    if (!device)
        return Failed;
    bool waiting = false;
    {
        std::lock_guard<std::mutex> lock(device->mutex);
        if (device->gone)
            return Failed;
        device->callback = callback;
        waiting = !device->pending.empty();
        if (waiting)
            device->undelivered = true;
    }
    // Reports that came before the registration: the reader, woken, hands
    // them out.
    if (waiting)
        device->reading->wake();
    return Ok;
}

uint32_t HidLibrary::outputReportLength(uint32_t handle)
{
    std::shared_ptr<OpenHandle> device = findOpen(handle);
    return device ? device->outputLength : 0;
}

uint32_t HidLibrary::fetchReport(uint32_t handle, uint8_t* report)
{
    if (!report)
        return Failed;
    std::shared_ptr<OpenHandle> device = findOpen(handle);
    if (!device)
        return Failed;
    std::lock_guard<std::mutex> lock(device->mutex);
    if (device->pending.empty())
        return Failed;
    const std::vector<uint8_t>& next = device->pending.front();
    std::memcpy(report, next.data(), next.size());
    device->pending.pop_front();
    return Ok;
}

uint32_t HidLibrary::sendReport(uint32_t handle, const uint8_t* report)
{
    if (!report)
        return Failed;
    std::shared_ptr<OpenHandle> device = findOpen(handle);
    if (!device)
        return Failed;
    {
        std::lock_guard<std::mutex> lock(device->mutex);
        if (device->gone)
            return Failed;
    }
    // Byte 0 of the caller's report is the id slot; the device node wants the
    // output report's id there, and the data after it.
    std::vector<uint8_t> out(report, report + device->outputLength);
    out[0] = device->layout.outputReportId;
    std::lock_guard<std::mutex> lock(device->writeMutex);
    const int written = device->writing->write(out.data(), out.size());
    return written == static_cast<int>(out.size()) ? Ok : Failed;
}

// --- Closing -------------------------------------------------------------------

uint32_t HidLibrary::closeDevice(uint32_t handle)
{
    return endUse(handle);
}

uint32_t HidLibrary::releaseDevice(uint32_t handle)
{
    return endUse(handle);
}

uint32_t HidLibrary::endUse(uint32_t handle)
{
    if (currentProcess() != m_process)
        return endUseInForkedChild(handle);
    OpenEntry entry;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_open.find(handle);
        if (it == m_open.end())
            return Failed;
        entry = std::move(it->second);
        m_open.erase(it);
    }
    if (entry.reader.get_id() == std::this_thread::get_id()) {
        // From inside a callback: the reader ends once the callback returns.
        entry.device->stopRequested = true;
        entry.device->reading->wake();
        {
            std::lock_guard<std::mutex> lock(entry.device->mutex);
            entry.device->callback = nullptr;
            entry.device->pending.clear();
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_retired.push_back(std::move(entry.reader));
        return Ok;
    }
    stopReader(entry);
    return Ok;
}

// Stops the reader and waits for it: a callback that is running returns first;
// a waiting read is woken and ends at once. The nodes close with the last
// reference.
void HidLibrary::stopReader(OpenEntry& entry)
{
    OpenHandle& d = *entry.device;
    d.stopRequested = true;
    d.reading->wake();
    std::unique_lock<std::mutex> lock(d.mutex);
    d.callback = nullptr;
    d.pending.clear();
    d.changed.wait(lock, [&d] { return d.finished; });
    lock.unlock();
    entry.reader.join();
}

// A close in a forked child: the reader runs in the parent only, and there is
// nothing to wait for. The parent's reader must not be woken either (the wake
// is shared with the parent across the fork), and a lock may have been held
// there at the fork: the handle leaves the child's table only if the table's
// lock is free, and its entry is kept as the exit keeps the others.
uint32_t HidLibrary::endUseInForkedChild(uint32_t handle)
{
    std::unique_lock<std::mutex> lock(m_mutex, std::try_to_lock);
    if (!lock.owns_lock())
        return Ok;
    auto it = m_open.find(handle);
    if (it == m_open.end())
        return Failed;
    static auto* const forkedClosed = new std::vector<OpenEntry>();
    forkedClosed->push_back(std::move(it->second));
    m_open.erase(it);
    return Ok;
}

void HidLibrary::joinRetired()
{
    if (currentProcess() != m_process)
        return; // a forked child: the retired readers were the parent's
    std::vector<std::thread> retired;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        retired.swap(m_retired);
    }
    std::vector<std::thread> keep;
    for (std::thread& reader : retired) {
        if (reader.get_id() == std::this_thread::get_id())
            keep.push_back(std::move(reader)); // a callback cannot wait for itself
        else
            reader.join();
    }
    if (!keep.empty()) {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (std::thread& reader : keep)
            m_retired.push_back(std::move(reader));
    }
}

} // namespace HidapiPie
