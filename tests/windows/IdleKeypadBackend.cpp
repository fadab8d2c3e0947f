// The backend of a "PIEHID.DLL" built from our library's own exports and
// instance (piehid-hidapi/PieHidExports.cpp) over one keypad that is attached
// and idle: the library's own Windows reader (piehid-hidapi/InputReaderWin.cpp)
// reads a named pipe that nothing is ever written to, so its overlapped read
// waits as a real idle keypad's does. It stands in for hidapi's backend
// (makeHidapiBackend is defined here, so the linker leaves hidapi out of this
// DLL).
#include "piehid-hidapi/DeviceBackend.h"
#include "piehid-hidapi/InputReader.h"

#include <windows.h>

#include <string>

namespace HidapiPie {

namespace {

class IdleChannel : public ReportChannel
{
public:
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
    std::unique_ptr<InputReader> openReader(const std::string&, OpenError* error) override
    {
        // The keypad's end of the pipe stays open with the process: the
        // reader's read never ends by itself.
        const std::string path =
            "\\\\.\\pipe\\mervak-idle-keypad-" + std::to_string(GetCurrentProcessId());
        const std::wstring name(path.begin(), path.end());
        if (CreateNamedPipeW(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT,
                             PIPE_UNLIMITED_INSTANCES, 64, 64, 0,
                             nullptr) == INVALID_HANDLE_VALUE) {
            *error = OpenError::Other;
            return nullptr;
        }
        return openInputReader(path, error);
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
