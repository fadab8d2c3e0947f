// The HID library outside Windows: "libpiehid.so.1", functions by name. A
// process that already holds a library of that soname gets that one. Otherwise
// it is looked for first in the folder of the shared library that holds this
// binding (inside an AIR application that is the extension's own folder, which
// the loader never searches by itself), then by the system's search for the
// soname: LD_LIBRARY_PATH, the loader cache, the system folders. A library
// beside the extension that lacks one of the eight functions is released, and
// the search goes on.
#include "device/PieHidLibrary_p.h"

#include "abi/PieHid.h"

#include <dlfcn.h>
#include <limits.h>

#include <vector>

namespace PieHid {

namespace {

const char libraryName[] = "libpiehid.so.1";
const char standardSearch[] = "LD_LIBRARY_PATH, the loader cache and the system folders";

// Any address inside this shared object tells the loader which object is meant.
const char moduleAnchor = 0;

// The loader's text for the last failure, less the file name it begins with
// when that is `path`: the log line names the file already.
QString loaderError(const QByteArray& path)
{
    const char* reason = dlerror();
    QByteArray text(reason ? reason : "unknown error");
    const QByteArray prefix = path + ": ";
    if (!path.isEmpty() && text.startsWith(prefix))
        text.remove(0, prefix.size());
    return QString::fromLocal8Bit(text);
}

// The folder of the shared object this code is linked into, with a trailing
// separator, as the loader recorded it when it loaded the object (absolute,
// even for an object loaded by a relative path); empty, with the reason in
// `why`, when the loader cannot tell. File names are bytes: they stay bytes
// until a log line shows them.
QByteArray ownFolder(QString* why)
{
    Dl_info info;
    if (dladdr(&moduleAnchor, &info) == 0 || !info.dli_fname) {
        *why = QStringLiteral("the loader knows no object at this address");
        return QByteArray();
    }
    // The object's own handle (it is loaded: this code runs), for its origin.
    void* self = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    if (!self) {
        *why = loaderError(QByteArray());
        return QByteArray();
    }
    std::vector<char> origin(PATH_MAX + 1, '\0');
    const bool known = dlinfo(self, RTLD_DI_ORIGIN, origin.data()) == 0;
    if (!known)
        *why = loaderError(QByteArray());
    dlclose(self);
    if (!known)
        return QByteArray();
    QByteArray folder(origin.data());
    if (!folder.endsWith('/'))
        folder += '/';
    return folder;
}

// The first of the eight functions the library lacks; null if it has them all.
const char* missingFunction(void* library)
{
    for (const Function& function : Functions)
        if (!dlsym(library, function.name))
            return function.name;
    return nullptr;
}

} // namespace

void* openLibrary(QString* why)
{
    if (void* held = dlopen(libraryName, RTLD_NOW | RTLD_NOLOAD))
        return held;

    QString beside;
    QString folderError;
    const QByteArray folder = ownFolder(&folderError);
    if (!folder.isEmpty()) {
        const QByteArray path = folder + libraryName;
        const QString shown = QString::fromLocal8Bit(path);
        if (void* library = dlopen(path.constData(), RTLD_NOW)) {
            const char* missing = missingFunction(library);
            if (!missing)
                return library;
            dlclose(library);
            beside = QStringLiteral("looked for %1 (a function is missing: %2), then in ")
                         .arg(shown, QLatin1String(missing));
        } else {
            beside = QStringLiteral("looked for %1 (%2), then in ").arg(shown, loaderError(path));
        }
    } else {
        beside = QStringLiteral("could not tell the extension's own folder (%1), looked in ")
                     .arg(folderError);
    }
    void* library = dlopen(libraryName, RTLD_NOW);
    if (library)
        return library;
    *why = QStringLiteral("%1%2 (%3)")
               .arg(beside, QLatin1String(standardSearch), loaderError(libraryName));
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
