// The HID library outside Windows: "libpiehid.so.1", functions by name. A
// process that already holds a library of that soname gets that one. Otherwise
// it is looked for first in the folder of the shared library that holds this
// binding (inside an AIR application that is the extension's own folder, which
// the loader never searches by itself), then by the system's search for the
// soname: LD_LIBRARY_PATH, the loader cache, the system folders. A library
// beside the extension that lacks one of the eight functions is released, and
// the search goes on.
#include "PieHidLibrary.h"

#include <dlfcn.h>
#include <limits.h>

#include <vector>

namespace PieHid {

namespace {

const char libraryName[] = "libpiehid.so.1";
const char standardSearch[] = "LD_LIBRARY_PATH, the loader cache and the system folders";

// The functions the binding takes from the library by name.
const char* const functionNames[] = {
    "pieFindDevices", "pieOpenDevice", "pieRegisterReportHandler", "pieOutputReportLength",
    "pieFetchReport", "pieSendReport", "pieCloseDevice",           "pieReleaseDevice",
};

// Any address inside this shared object tells the loader which object is meant.
const char moduleAnchor = 0;

// The loader's text for the last failure, less the name of the file it
// begins with when that is `path`: the log line names the file already.
QString loaderError(const QString& path)
{
    const char* reason = dlerror();
    QString text = QString::fromLocal8Bit(reason ? reason : "unknown error");
    const QString prefix = path + QLatin1String(": ");
    if (text.startsWith(prefix))
        text.remove(0, prefix.size());
    return text;
}

// The folder of the shared object this code is linked into, with a trailing
// separator, as the loader recorded it when it loaded the object (absolute,
// even for an object loaded by a relative path); empty, with the reason in
// `why`, when the loader cannot tell.
QString ownFolder(QString* why)
{
    Dl_info info;
    if (dladdr(&moduleAnchor, &info) == 0 || !info.dli_fname) {
        *why = QStringLiteral("the loader knows no object at this address");
        return QString();
    }
    // The object's own handle (it is loaded: this code runs), for its origin.
    void* self = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    if (!self) {
        *why = loaderError(QString());
        return QString();
    }
    std::vector<char> origin(PATH_MAX + 1, '\0');
    const bool known = dlinfo(self, RTLD_DI_ORIGIN, origin.data()) == 0;
    if (!known)
        *why = loaderError(QString());
    dlclose(self);
    if (!known)
        return QString();
    QString folder = QString::fromLocal8Bit(origin.data());
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

// The first of the eight functions the library lacks; null if it has them all.
const char* missingFunction(void* library)
{
    for (const char* name : functionNames)
        if (!dlsym(library, name))
            return name;
    return nullptr;
}

} // namespace

void* openLibrary(QString* why)
{
    if (void* held = dlopen(libraryName, RTLD_NOW | RTLD_NOLOAD))
        return held;

    QString beside;
    QString folderError;
    const QString folder = ownFolder(&folderError);
    if (!folder.isEmpty()) {
        const QString path = folder + QLatin1String(libraryName);
        if (void* library = dlopen(path.toLocal8Bit().constData(), RTLD_NOW)) {
            const char* missing = missingFunction(library);
            if (!missing)
                return library;
            dlclose(library);
            beside = QStringLiteral("looked for %1 (it lacks %2), then in ")
                         .arg(path, QLatin1String(missing));
        } else {
            beside = QStringLiteral("looked for %1 (%2), then in ").arg(path, loaderError(path));
        }
    } else {
        beside = QStringLiteral("could not tell the extension's own folder (%1), looked in ")
                     .arg(folderError);
    }
    void* library = dlopen(libraryName, RTLD_NOW);
    if (library)
        return library;
    *why = QStringLiteral("%1%2 (%3)")
               .arg(beside, QLatin1String(standardSearch), loaderError(QLatin1String(libraryName)));
    return nullptr;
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
