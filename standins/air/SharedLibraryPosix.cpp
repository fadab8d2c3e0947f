#include "standins/air/SharedLibrary_p.h"

#include <dlfcn.h>

namespace AirStandin {

SharedLibrary::~SharedLibrary()
{
    close();
}

// Local binding: the extension's symbols do not join the process's global
// scope, while its undefined runtime functions resolve against the process.
bool SharedLibrary::open(const std::string& path)
{
    close();
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        error = why ? why : "the library could not be loaded";
        return false;
    }
    error.clear();
    return true;
}

void* SharedLibrary::symbol(const char* name) const
{
    return handle ? dlsym(handle, name) : nullptr;
}

void SharedLibrary::close()
{
    if (handle)
        dlclose(handle);
    handle = nullptr;
}

} // namespace AirStandin
