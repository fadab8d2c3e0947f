// Whether a file can be a complete library for this process, read from its
// headers before any loader maps it. A loader maps a library's segments from
// the file as its headers place them: a file cut short (a half-copied install)
// ends inside a mapping, and the first touch of the missing part ends the
// process. One file per platform: LibraryFileCheckPosix.cpp (ELF) and
// LibraryFileCheckWin.cpp (PE).
#pragma once

#include <QString>

#include <string>

namespace PieHid {

// File names as the platform has them: bytes outside Windows, UTF-16 there.
#ifdef _WIN32
using NativePath = std::wstring;
#else
using NativePath = std::string;
#endif

// Why the file at `path` is not a complete library for this process: "is cut
// short: ..." when it ends before the parts its headers place, "is built for
// another architecture: ..." when it is made for another processor or word
// size. Empty when its headers show neither, and when it is not a library file
// at all, missing or unreadable: the loader's own reason says more then, and
// it maps nothing of such a file.
QString libraryFileProblem(const NativePath& path);

} // namespace PieHid
