// The HID library binding on Windows: "PIEHID.DLL", functions by ordinal only.
#include "PieHid.h"

#include "QsLog/QsLog.h"

#include <windows.h>

namespace {

template <typename Fn>
bool bindOrdinal(HMODULE library, int ordinal, Fn& target)
{
    FARPROC address = GetProcAddress(library, MAKEINTRESOURCEA(ordinal));
    // Through the generic function pointer type, so the cast says what it means.
    target = reinterpret_cast<Fn>(reinterpret_cast<void (*)(void)>(address));
    return target != nullptr;
}

const PieHid::Api* bindLibrary()
{
    static PieHid::Api api;
    HMODULE library = LoadLibraryW(L"PIEHID.DLL");
    if (!library) {
        QLOG_ERROR() << "PIEHID library could not be loaded" << static_cast<quint32>(GetLastError());
        return nullptr;
    }
    const bool complete =
        bindOrdinal(library, PieHid::OrdinalFindDevices, api.findDevices)
        && bindOrdinal(library, PieHid::OrdinalOpenDevice, api.openDevice)
        && bindOrdinal(library, PieHid::OrdinalRegisterReportHandler, api.registerReportHandler)
        && bindOrdinal(library, PieHid::OrdinalOutputReportLength, api.outputReportLength)
        && bindOrdinal(library, PieHid::OrdinalFetchReport, api.fetchReport)
        && bindOrdinal(library, PieHid::OrdinalSendReport, api.sendReport)
        && bindOrdinal(library, PieHid::OrdinalCloseDevice, api.closeDevice)
        && bindOrdinal(library, PieHid::OrdinalReleaseDevice, api.releaseDevice);
    if (!complete) {
        QLOG_ERROR() << "PIEHID library could not be loaded" << "(a function is missing)";
        FreeLibrary(library);
        return nullptr;
    }
    return &api;
}

} // namespace

namespace PieHid {

const Api* api()
{
    // Bound once, on first use; a failure is logged that one time only.
    static const Api* const bound = bindLibrary();
    return bound;
}

} // namespace PieHid
