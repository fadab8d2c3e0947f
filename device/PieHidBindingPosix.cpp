// The HID library outside Windows: "libpiehid.so.1", functions by name. A
// process that already holds a library of that soname gets that one.
#include "PieHidLibrary.h"

#include <dlfcn.h>

namespace PieHid {

void* openLibrary(QString* why)
{
    void* library = dlopen("libpiehid.so.1", RTLD_NOW);
    if (!library) {
        const char* reason = dlerror();
        *why = QString::fromLocal8Bit(reason ? reason : "");
    }
    return library;
}

LibraryFunction findFunction(void* library, const char* name, int /*ordinal*/)
{
    return reinterpret_cast<LibraryFunction>(dlsym(library, name));
}

void closeLibrary(void* library)
{
    dlclose(library);
}

} // namespace PieHid
