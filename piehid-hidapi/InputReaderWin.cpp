// Reading a HID device on Windows: the device's own handle, opened for
// overlapped reads, one ReadFile at a time, waited for together with an event
// that wake() sets (WaitForMultipleObjects, no timeout). A woken read is
// cancelled and its end awaited before its buffer is reused.
#include "piehid-hidapi/InputReader.h"

#include "piehid-hidapi/WidePathWin.h"

#include <windows.h>

// hidsdi.h brings hidusage.h and hidpi.h, in the order they need; mingw-w64's
// HID headers declare C functions without saying so.
extern "C" {
#include <hidsdi.h>
}

#include <algorithm>
#include <cstring>
#include <vector>

namespace HidapiPie {

namespace {

// A read takes exactly one input report, the id byte included: the HID class
// driver fills a longer buffer with as many reports as fit. 0 when the handle
// is not a HID device's.
DWORD inputReportLength(HANDLE device)
{
    PHIDP_PREPARSED_DATA data = nullptr;
    if (!HidD_GetPreparsedData(device, &data))
        return 0;
    HIDP_CAPS caps = {};
    const bool known = HidP_GetCaps(data, &caps) == HIDP_STATUS_SUCCESS;
    HidD_FreePreparsedData(data);
    return known ? caps.InputReportByteLength : 0;
}

class DeviceReader : public InputReader
{
public:
    DeviceReader(HANDLE device, HANDLE readDone, HANDLE wake)
        : m_device(device), m_readDone(readDone), m_wake(wake),
          m_reportLength(inputReportLength(device))
    {
        // As many reports queued as hidraw keeps on Linux (and hidapi asks for).
        HidD_SetNumInputBuffers(device, 64);
    }
    ~DeviceReader() override
    {
        CloseHandle(m_device);
        CloseHandle(m_readDone);
        CloseHandle(m_wake);
    }
    DeviceReader(const DeviceReader&) = delete;
    DeviceReader& operator=(const DeviceReader&) = delete;

    int read(uint8_t* buffer, std::size_t capacity) override
    {
        if (WaitForSingleObject(m_wake, 0) == WAIT_OBJECT_0)
            return 0;
        // Not a HID device (a stand-in of the tests): a report as long as the caller takes.
        const std::size_t length = m_reportLength > 0 ? std::size_t(m_reportLength)
                                                      : std::max<std::size_t>(capacity, 1) + 1;
        if (m_report.size() < length)
            m_report.resize(length);
        OVERLAPPED overlapped = {};
        overlapped.hEvent = m_readDone;
        ResetEvent(m_readDone);
        if (!ReadFile(m_device, m_report.data(), DWORD(length), nullptr, &overlapped) &&
            GetLastError() != ERROR_IO_PENDING)
            return -1; // the device is gone
        const HANDLE events[2] = {m_readDone, m_wake};
        const DWORD woken = WaitForMultipleObjects(2, events, FALSE, INFINITE);
        DWORD read = 0;
        if (woken != WAIT_OBJECT_0) {
            // Called off, and its end awaited; a report that came meanwhile
            // is handed out all the same.
            CancelIo(m_device);
            const bool completed = GetOverlappedResult(m_device, &overlapped, &read, TRUE);
            if (woken != WAIT_OBJECT_0 + 1)
                return -1;
            if (!completed || read == 0)
                return 0;
        } else if (!GetOverlappedResult(m_device, &overlapped, &read, FALSE)) {
            return -1; // the device is gone
        }
        // Windows puts the report id first, 0 for a device without numbered
        // reports; hidraw leaves that 0 out, and so does this, as hidapi does.
        const uint8_t* report = m_report.data();
        if (read > 0 && report[0] == 0) {
            ++report;
            --read;
        }
        const std::size_t copied = std::min<std::size_t>(read, capacity);
        std::memcpy(buffer, report, copied);
        return int(copied);
    }

    void wake() override { SetEvent(m_wake); }

private:
    const HANDLE m_device;
    const HANDLE m_readDone; // the overlapped read's event
    const HANDLE m_wake;     // auto-reset: a wake ends one read, the waiting or the next one
    const DWORD m_reportLength;
    std::vector<uint8_t> m_report;
};

} // namespace

std::unique_ptr<InputReader> openInputReader(const std::string& path, OpenError* error)
{
    *error = OpenError::Other;
    const std::vector<wchar_t> wide = widePath(path);
    if (wide.empty())
        return nullptr;
    const HANDLE device = CreateFileW(wide.data(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (device == INVALID_HANDLE_VALUE)
        return nullptr;
    const HANDLE readDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const HANDLE wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!readDone || !wake) {
        CloseHandle(device);
        if (readDone)
            CloseHandle(readDone);
        if (wake)
            CloseHandle(wake);
        return nullptr;
    }
    *error = OpenError::None;
    return std::make_unique<DeviceReader>(device, readDone, wake);
}

} // namespace HidapiPie
