#include "ExtensionUnderTest.h"

#include <QFile>

#ifndef MERVAK_EXTENSION_PATH
#  error "MERVAK_EXTENSION_PATH: the extension library the build made"
#endif

namespace ExtensionUnderTest {

const char* libraryPath()
{
    return MERVAK_EXTENSION_PATH;
}

bool useDataHome(const QTemporaryDir& dataHome)
{
    return dataHome.isValid() && qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
}

} // namespace ExtensionUnderTest
