// The HID library outside Windows: "libpiehid.so.1", functions by name. A
// process that already holds a library of that soname gets that one. Otherwise
// it is looked for first in the folder of the shared library that holds this
// binding (inside an AIR application that is the extension's own folder, which
// the loader never searches by itself) and, when the extension was loaded
// through a symbolic link, then in the folder of the file the link names; then
// by the system's search for the soname: LD_LIBRARY_PATH, the loader cache, the
// system folders. A file beside the extension is read before it is loaded: one
// that is cut short or built for another architecture is passed over unmapped
// (mapping a cut file ends the process at the first touch of the missing part),
// and one that lacks one of the eight functions is released; the search goes
// on past either.
#include "device/PieHidLibrary_p.h"

#include "abi/PieHid.h"

#include "device/LibraryFileCheck_p.h"

#include <QStringList>

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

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

// The folder of a path, with its trailing separator; empty for a bare name.
QByteArray folderOf(const QByteArray& path)
{
    const int slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray() : path.left(slash + 1);
}

// The real path of a file or folder (links resolved); empty if it has none.
QByteArray realPath(const QByteArray& path)
{
    char* resolved = realpath(path.constData(), nullptr);
    if (!resolved)
        return QByteArray();
    const QByteArray real(resolved);
    free(resolved);
    return real;
}

// The folders beside the shared object this code is linked into, each with a
// trailing separator: the folder it was loaded from, as the loader recorded
// it (absolute, even for an object loaded by a relative path), and, when that
// path leads through a symbolic link to a file in another folder, that file's
// folder after it. None, with the reason in `why`, when the loader cannot
// tell. File names are bytes: they stay bytes until a log line shows them.
std::vector<QByteArray> ownFolders(QString* why)
{
    Dl_info info;
    if (dladdr(&moduleAnchor, &info) == 0 || !info.dli_fname) {
        *why = QStringLiteral("the loader knows no object at this address");
        return {};
    }
    // The object's own handle (it is loaded: this code runs), for its origin.
    void* self = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    if (!self) {
        *why = loaderError(QByteArray());
        return {};
    }
    std::vector<char> origin(PATH_MAX + 1, '\0');
    const bool known = dlinfo(self, RTLD_DI_ORIGIN, origin.data()) == 0;
    if (!known)
        *why = loaderError(QByteArray());
    dlclose(self);
    if (!known)
        return {};
    QByteArray folder(origin.data());
    if (!folder.endsWith('/'))
        folder += '/';
    std::vector<QByteArray> folders{folder};

    const QByteArray loadedAs(info.dli_fname);
    const QByteArray name = loadedAs.mid(loadedAs.lastIndexOf('/') + 1);
    const QByteArray realFolder = folderOf(realPath(folder + name));
    QByteArray realOrigin = realPath(folder);
    if (!realOrigin.endsWith('/'))
        realOrigin += '/';
    if (!realFolder.isEmpty() && realFolder != realOrigin)
        folders.push_back(realFolder);
    return folders;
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

    // Each place tried and why it did not serve, in order.
    QStringList tried;
    QString folderError;
    for (const QByteArray& folder : ownFolders(&folderError)) {
        const QByteArray path = folder + libraryName;
        const QString shown = QString::fromLocal8Bit(path);
        const QString problem = libraryFileProblem(path.toStdString());
        if (!problem.isEmpty()) {
            tried << QStringLiteral("for %1 (%2)").arg(shown, problem);
            continue;
        }
        if (void* library = dlopen(path.constData(), RTLD_NOW)) {
            const char* missing = missingFunction(library);
            if (!missing)
                return library;
            dlclose(library);
            tried << QStringLiteral("for %1 (a function is missing: %2)")
                         .arg(shown, QLatin1String(missing));
        } else {
            tried << QStringLiteral("for %1 (%2)").arg(shown, loaderError(path));
        }
    }
    void* library = dlopen(libraryName, RTLD_NOW);
    if (library)
        return library;
    const QString beside =
        tried.isEmpty()
            ? QStringLiteral("could not tell the extension's own folder (%1), looked in ")
                  .arg(folderError)
            : QStringLiteral("looked %1, then in ").arg(tried.join(QLatin1String(", then ")));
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
