// The HID library binding outside Windows: "libpiehid.so.1", functions by name.
// A process that already holds a library of that soname gets that one.
#include "PieHid.h"

#include "QsLog/QsLog.h"

#include <QString>

#include <dlfcn.h>

namespace {

template <typename Fn>
bool bindSymbol(void* library, const char* name, Fn& target)
{
    target = reinterpret_cast<Fn>(dlsym(library, name));
    return target != nullptr;
}

const PieHid::Api* bindLibrary()
{
    static PieHid::Api api;
    void* library = dlopen("libpiehid.so.1", RTLD_NOW);
    if (!library) {
        const char* reason = dlerror();
        QLOG_ERROR() << "PIEHID library could not be loaded" << QString::fromLocal8Bit(reason ? reason : "");
        return nullptr;
    }
    const bool complete = bindSymbol(library, "pieFindDevices", api.findDevices)
                          && bindSymbol(library, "pieOpenDevice", api.openDevice)
                          && bindSymbol(library, "pieRegisterReportHandler", api.registerReportHandler)
                          && bindSymbol(library, "pieOutputReportLength", api.outputReportLength)
                          && bindSymbol(library, "pieFetchReport", api.fetchReport)
                          && bindSymbol(library, "pieSendReport", api.sendReport)
                          && bindSymbol(library, "pieCloseDevice", api.closeDevice)
                          && bindSymbol(library, "pieReleaseDevice", api.releaseDevice);
    if (!complete) {
        QLOG_ERROR() << "PIEHID library could not be loaded" << "(a function is missing)";
        dlclose(library);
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
