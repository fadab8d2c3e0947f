#include "ExtensionUnderTest.h"

#include "standins/piehid/VirtualPieHid.h"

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

bool startWithMv80(AirStandin::ExtensionLoader& loader, uint32_t handle)
{
    vpieReset();
    AirStandin::reset();
    // The keypad is attached before startService, so it is already present when the service
    // starts.
    if (vpieAttach(VPIE_PRODUCT_MV80, VPIE_SELECTOR_KEYPAD, handle) != 0)
        return false;
    loader.initializeContext();
    loader.call("startService");
    return AirStandin::waitForEvent("StatusEvent", "Status=XK_CONNECTED_80", 3000) >= 0;
}

} // namespace ExtensionUnderTest
