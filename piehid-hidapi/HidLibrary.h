// The HID library over a DeviceBackend: device records with stable handles,
// open handles with a reader thread each, input reports in the form the
// callers decode, output reports with the report id the device node needs.
// One instance (instance()) serves the eight exported functions; tests make
// their own over a backend of theirs. Every member function is thread-safe.
//
// What the eight functions do here:
// - pieFindDevices lists each hidraw interface of the vendor as one record:
//   bytes 0-3 the USB product id, 4-7 zero, 8-11 the selector (the interface's
//   HID usage page, KeypadSelector.h), 12-15 the handle. A device node keeps its
//   handle while it stays attached; one that comes back gets a new handle.
// - pieOpenDevice opens the node (mode 0 only) and starts its reader thread,
//   which waits for a report without a timeout (an idle keypad costs no
//   wake-up); a close wakes it through the backend's InputReader (an eventfd or
//   an event of its own): no signal is needed to end it, whatever the process
//   does with signals.
//   Permission denied prints one Error line naming the node and the udev rule.
// - pieRegisterReportHandler (kind 2): the reader thread calls the callback once
//   for each input report that arrives (error 0; reports that came before the
//   registration are handed out then), and once with error 307 when the device
//   is unplugged; the reader then ends. Callbacks never run with a lock held.
// - pieFetchReport copies one pending input report: byte 0 is the report id
//   (0 for a device without numbered reports, whose id hidraw leaves out),
//   the report's data from byte 1: inputReportLength() bytes, at most
//   MaxReportLength.
// - pieOutputReportLength is 1 + the longest output report of the device's
//   report descriptor (read from sysfs), the id byte included, at most
//   MaxOutputReportLength: pieOpenDevice refuses a device with a longer one,
//   as one whose descriptor cannot be read, with an Error line.
// - pieSendReport takes a report of that length whose byte 0 is the id slot and
//   whose data start at byte 1, and writes the descriptor's output report id
//   followed by the data, as hidapi wants it.
// - pieCloseDevice and pieReleaseDevice stop the reader and close the node.
//   From another thread they return only once a running callback has returned
//   and the reader has ended (at once when no callback runs); from inside a
//   callback they do not wait.
// - A child of a fork does not wait for the readers of handles the parent
//   opened (they run in the parent only): neither at its exit nor in a close,
//   which returns at once there and leaves the parent's reader alone.
#pragma once

#include "abi/PieHid.h"
#include "piehid-hidapi/DeviceBackend.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace HidapiPie {

enum Result : uint32_t
{
    Ok = 0,
    Failed = 1,
    FailedPermission = PieHid::OpenPermissionDenied, // the device node may not be opened (EACCES)
};

constexpr uint32_t MaxReportLength = 256; // longest input report handed out
// Longest output report taken, the id byte included: a device whose descriptor
// declares a longer one is not opened.
constexpr uint32_t MaxOutputReportLength = 4096;
constexpr std::size_t MaxPendingReports = 64;
// The reader threads' name on Linux (at most 15 characters).
constexpr const char* ReaderThreadName = "piehid-reader";

class HidLibrary
{
public:
    explicit HidLibrary(std::unique_ptr<DeviceBackend> backend);
    ~HidLibrary();
    HidLibrary(const HidLibrary&) = delete;
    HidLibrary& operator=(const HidLibrary&) = delete;

    // The process's library, over hidapi.
    static HidLibrary& instance();

    uint32_t findDevices(uint32_t vendorId, PieDeviceRecord* records, uint32_t* count);
    uint32_t openDevice(uint32_t handle, uint32_t mode);
    uint32_t registerReportHandler(uint32_t handle, uint32_t kind, PieDataCallback callback);
    uint32_t outputReportLength(uint32_t handle);
    uint32_t fetchReport(uint32_t handle, uint8_t* report);
    uint32_t sendReport(uint32_t handle, const uint8_t* report);
    uint32_t closeDevice(uint32_t handle);
    uint32_t releaseDevice(uint32_t handle);

    // Reader threads that have not ended yet.
    int runningReaders() const { return m_runningReaders.load(); }

private:
    struct OpenHandle;
    struct OpenEntry
    {
        std::shared_ptr<OpenHandle> device;
        std::thread reader;
    };
    struct Attachment
    {
        std::string path;
        bool errorReported = false; // an open failed and said why
    };

    void readLoop(const std::shared_ptr<OpenHandle>& device);
    void deliverPending(OpenHandle& device);
    void reportUnplugged(OpenHandle& device);
    std::shared_ptr<OpenHandle> findOpen(uint32_t handle);
    uint32_t endUse(uint32_t handle);
    void stopReader(OpenEntry& entry);
    uint32_t endUseInForkedChild(uint32_t handle);
    void forgetAttachment(uint32_t handle);
    void reportOnce(uint32_t handle, const std::string& text);
    void joinRetired();

    std::unique_ptr<DeviceBackend> m_backend;
    mutable std::mutex m_mutex;
    std::map<std::string, uint32_t> m_handleByPath;
    std::map<uint32_t, Attachment> m_attached;
    std::map<uint32_t, OpenEntry> m_open;
    std::vector<std::thread> m_retired; // readers that were stopped from their own callback
    uint32_t m_nextHandle = 1;
    std::atomic<int> m_runningReaders{0};
    int m_process; // the id of the process where the reader threads run
};

} // namespace HidapiPie
