/*
 * Opens the HID library with dlopen and looks up the control functions by symbol name. They are
 * gathered in a local table that is stored only when complete, so hasControls() means that every
 * one is bound. If one is missing, pieFindDevices decides whether the library is accepted without
 * controls or closed again.
 */
#include "host/VirtualHidLibrary.h"

#include <dlfcn.h>

namespace {

template <typename Function>
bool bind(void* library, const char* name, Function* function, std::string* error)
{
    void* symbol = dlsym(library, name);
    if (!symbol) {
        *error = std::string("the library has no function ") + name;
        return false;
    }
    *function = reinterpret_cast<Function>(symbol);
    return true;
}

} // namespace

bool VirtualHidLibrary::load(const std::string& path)
{
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (!library) {
        // dlerror() may return null, so the path serves as a fallback message.
        const char* why = dlerror();
        m_error = why ? why : "cannot open " + path;
        return false;
    }
    VirtualHidFunctions f{};
    std::string error;
    // The chain stops at the first missing name, so `error` names that function. The partly filled
    // `f` is then dropped and m_functions stays as it was.
    const bool bound = bind(library, "vpieAttach", &f.attach, &error) &&
                       bind(library, "vpieDetach", &f.detach, &error) &&
                       bind(library, "vpieUnplug", &f.unplug, &error) &&
                       bind(library, "vpieQueueReport", &f.queueReport, &error) &&
                       bind(library, "vpieWaitIdle", &f.waitIdle, &error) &&
                       bind(library, "vpieBuildKeyReport", &f.buildKeyReport, &error) &&
                       bind(library, "vpieBuildJoystickReport", &f.buildJoystickReport, &error) &&
                       bind(library, "vpieSentCount", &f.sentCount, &error) &&
                       bind(library, "vpieSentReport", &f.sentReport, &error) &&
                       bind(library, "vpieClearSent", &f.clearSent, &error);
    if (!bound) {
        // A real HID library has the eight functions and no controls.
        if (!dlsym(library, "pieFindDevices")) {
            m_error = path + ": " + error + " and no pieFindDevices (not a HID library?)";
            dlclose(library);
            return false;
        }
        m_loaded = true;
        return true;
    }
    m_functions = f;
    m_loaded = true;
    m_hasControls = true;
    return true;
}
