// The report layout of a device on Windows. hidapi 0.13 hands out no report
// descriptor there; the HID class driver tells the lengths instead: the
// capabilities of the opened device (HidP_GetCaps) give its longest input and
// output report, each with the report id byte, which Windows always counts,
// and the input, output and feature capabilities say which report ids the
// reports carry (0 throughout for a device without numbered reports) and
// which output report is the longest. What the layout makes of those numbers
// is CapabilityLayout.cpp's, the same on every platform.
#include "piehid-hidapi/DeviceReportLayout.h"

#include "piehid-hidapi/CapabilityLayout.h"
#include "piehid-hidapi/WidePathWin.h"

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

class DeviceHandle
{
public:
    explicit DeviceHandle(const wchar_t* path)
        // No access asked for: the capabilities need none, and another open of
        // the device (ours for reading and writing) is not in the way.
        : m_handle(CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               0, nullptr))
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

// The bits a capability takes in its report: a value's size times its count;
// a button one bit a usage (a button array is counted short, which only
// matters between several output reports of a numbered device).
uint32_t capabilityBits(const HIDP_VALUE_CAPS& caps)
{
    return uint32_t(caps.BitSize) * caps.ReportCount;
}

uint32_t capabilityBits(const HIDP_BUTTON_CAPS& caps)
{
    return caps.IsRange ? uint32_t(caps.Range.UsageMax - caps.Range.UsageMin) + 1 : 1;
}

// Adds the bits of one kind of capability (button or value), through its getter.
template <typename Caps, typename Getter>
void addReportBits(Getter get, HIDP_REPORT_TYPE type, USHORT number, PHIDP_PREPARSED_DATA data,
                   BitsByReportId* bits)
{
    if (number == 0)
        return;
    std::vector<Caps> caps(number);
    USHORT count = number;
    if (get(type, caps.data(), &count, data) != HIDP_STATUS_SUCCESS)
        return;
    for (USHORT i = 0; i < count && i < caps.size(); ++i)
        (*bits)[caps[i].ReportID] += capabilityBits(caps[i]);
}

// The reports of one kind, by report id, from their button and value capabilities.
BitsByReportId reportBits(HIDP_REPORT_TYPE type, USHORT buttons, USHORT values,
                          PHIDP_PREPARSED_DATA data)
{
    BitsByReportId bits;
    addReportBits<HIDP_BUTTON_CAPS>(HidP_GetButtonCaps, type, buttons, data, &bits);
    addReportBits<HIDP_VALUE_CAPS>(HidP_GetValueCaps, type, values, data, &bits);
    return bits;
}

} // namespace

bool readReportLayout(const std::string& path, ReportLayout* layout)
{
    const std::vector<wchar_t> wide = widePath(path);
    if (wide.empty())
        return false;
    const DeviceHandle device(wide.data());
    if (device.get() == INVALID_HANDLE_VALUE)
        return false;
    const PreparsedData data(device.get());
    HIDP_CAPS caps = {};
    if (!data.get() || HidP_GetCaps(data.get(), &caps) != HIDP_STATUS_SUCCESS)
        return false;

    ReportCapabilities capabilities;
    capabilities.inputReportByteLength = caps.InputReportByteLength;
    capabilities.outputReportByteLength = caps.OutputReportByteLength;
    capabilities.featureReportByteLength = caps.FeatureReportByteLength;
    capabilities.inputBits =
        reportBits(HidP_Input, caps.NumberInputButtonCaps, caps.NumberInputValueCaps, data.get());
    capabilities.outputBits = reportBits(HidP_Output, caps.NumberOutputButtonCaps,
                                         caps.NumberOutputValueCaps, data.get());
    capabilities.featureBits = reportBits(HidP_Feature, caps.NumberFeatureButtonCaps,
                                          caps.NumberFeatureValueCaps, data.get());
    *layout = layoutFromCapabilities(capabilities);
    return true;
}

} // namespace HidapiPie
