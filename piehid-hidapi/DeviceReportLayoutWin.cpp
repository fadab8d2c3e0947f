// The report layout of a device on Windows. hidapi 0.13 hands out no report
// descriptor there; the HID class driver tells the lengths instead: the
// capabilities of the opened device (HidP_GetCaps) give its longest input and
// output report, each with the report id byte, which Windows always counts,
// and the input, output and feature capabilities say which report ids the
// reports carry (0 throughout for a device without numbered reports).
#include "piehid-hidapi/DeviceReportLayout.h"

#include <windows.h>

// hidsdi.h brings hidusage.h and hidpi.h, in the order they need; mingw-w64's
// HID headers declare C functions without saying so.
extern "C" {
#include <hidsdi.h>
}

#include <string>
#include <vector>

namespace HidapiPie {

namespace {

// hidapi's paths are UTF-8.
std::wstring widePath(const std::string& path)
{
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(),
                                           int(path.size()), nullptr, 0);
    if (length <= 0)
        return std::wstring();
    std::wstring wide(std::size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), int(path.size()), &wide[0],
                        length);
    return wide;
}

class DeviceHandle
{
public:
    explicit DeviceHandle(const std::wstring& path)
        // No access asked for: the capabilities need none, and another open of
        // the device (ours for reading and writing) is not in the way.
        : m_handle(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr))
    {
    }
    ~DeviceHandle()
    {
        if (m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
    }
    DeviceHandle(const DeviceHandle&) = delete;
    DeviceHandle& operator=(const DeviceHandle&) = delete;
    HANDLE get() const { return m_handle; }

private:
    HANDLE m_handle;
};

class PreparsedData
{
public:
    explicit PreparsedData(HANDLE device)
    {
        if (!HidD_GetPreparsedData(device, &m_data))
            m_data = nullptr;
    }
    ~PreparsedData()
    {
        if (m_data)
            HidD_FreePreparsedData(m_data);
    }
    PreparsedData(const PreparsedData&) = delete;
    PreparsedData& operator=(const PreparsedData&) = delete;
    PHIDP_PREPARSED_DATA get() const { return m_data; }

private:
    PHIDP_PREPARSED_DATA m_data = nullptr;
};

// The report ids of one kind of report, from its button and value capabilities.
std::vector<UCHAR> reportIds(HIDP_REPORT_TYPE type, USHORT buttons, USHORT values,
                             PHIDP_PREPARSED_DATA data)
{
    std::vector<UCHAR> ids;
    if (buttons > 0) {
        std::vector<HIDP_BUTTON_CAPS> caps(buttons);
        USHORT count = buttons;
        if (HidP_GetButtonCaps(type, caps.data(), &count, data) == HIDP_STATUS_SUCCESS)
            for (USHORT i = 0; i < count && i < caps.size(); ++i)
                ids.push_back(caps[i].ReportID);
    }
    if (values > 0) {
        std::vector<HIDP_VALUE_CAPS> caps(values);
        USHORT count = values;
        if (HidP_GetValueCaps(type, caps.data(), &count, data) == HIDP_STATUS_SUCCESS)
            for (USHORT i = 0; i < count && i < caps.size(); ++i)
                ids.push_back(caps[i].ReportID);
    }
    return ids;
}

bool anyNumbered(const std::vector<UCHAR>& ids)
{
    for (UCHAR id : ids)
        if (id != 0)
            return true;
    return false;
}

} // namespace

bool readReportLayout(const std::string& path, ReportLayout* layout)
{
    const std::wstring wide = widePath(path);
    if (wide.empty())
        return false;
    const DeviceHandle device(wide);
    if (device.get() == INVALID_HANDLE_VALUE)
        return false;
    const PreparsedData data(device.get());
    HIDP_CAPS caps = {};
    if (!data.get() || HidP_GetCaps(data.get(), &caps) != HIDP_STATUS_SUCCESS)
        return false;

    const std::vector<UCHAR> input =
        reportIds(HidP_Input, caps.NumberInputButtonCaps, caps.NumberInputValueCaps, data.get());
    const std::vector<UCHAR> output =
        reportIds(HidP_Output, caps.NumberOutputButtonCaps, caps.NumberOutputValueCaps, data.get());
    const std::vector<UCHAR> feature = reportIds(HidP_Feature, caps.NumberFeatureButtonCaps,
                                                 caps.NumberFeatureValueCaps, data.get());

    *layout = ReportLayout();
    layout->numbered = anyNumbered(input) || anyNumbered(output) || anyNumbered(feature);
    // The lengths count the report id byte, numbered or not.
    layout->inputBytes = caps.InputReportByteLength > 0 ? caps.InputReportByteLength - 1u : 0u;
    layout->outputBytes = caps.OutputReportByteLength > 0 ? caps.OutputReportByteLength - 1u : 0u;
    // Windows pads every output report to the longest one; the first output
    // report's id stands for them (a device with several numbered output
    // reports is no keypad).
    layout->outputReportId = output.empty() ? 0 : output.front();
    return true;
}

} // namespace HidapiPie
