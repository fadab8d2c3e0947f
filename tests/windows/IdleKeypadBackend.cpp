// The backend of a "PIEHID.DLL" built from our library's own exports and
// instance (piehid-hidapi/PieHidExports.cpp) over one keypad that is attached
// and idle: its read waits out every timeout without a report, as hidapi's
// does on Windows. It stands in for hidapi's backend (makeHidapiBackend is
// defined here, so the linker leaves hidapi out of this DLL).
#include "piehid-hidapi/DeviceBackend.h"

#include <windows.h>

namespace HidapiPie {

namespace {

class IdleChannel : public ReportChannel
{
public:
    int read(uint8_t*, std::size_t, int timeoutMs) override
    {
        Sleep(DWORD(timeoutMs));
        return 0;
    }
    int write(const uint8_t*, std::size_t length) override { return int(length); }
};

class IdleKeypadBackend : public DeviceBackend
{
public:
    std::vector<DeviceInfo> enumerate(uint16_t) override
    {
        DeviceInfo keypad;
        keypad.path = "idle-keypad";
        keypad.productId = 1089;
        keypad.usagePage = 0x000C;
        return {keypad};
    }
    std::unique_ptr<ReportChannel> open(const std::string&, OpenError* error) override
    {
        *error = OpenError::None;
        return std::make_unique<IdleChannel>();
    }
    bool reportLayout(const std::string&, ReportLayout* layout) override
    {
        *layout = ReportLayout();
        layout->inputBytes = 32;
        layout->outputBytes = 35;
        return true;
    }
};

} // namespace

std::unique_ptr<DeviceBackend> makeHidapiBackend()
{
    return std::make_unique<IdleKeypadBackend>();
}

} // namespace HidapiPie
