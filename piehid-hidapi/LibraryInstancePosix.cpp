// The process's library on Linux: a static object. At the process's end its
// destructor closes what is still open, while the reader threads still run.
#include "piehid-hidapi/HidLibrary.h"

namespace HidapiPie {

HidLibrary& HidLibrary::instance()
{
    static HidLibrary library(makeHidapiBackend());
    return library;
}

} // namespace HidapiPie
