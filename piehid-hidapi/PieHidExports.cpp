// The eight exported functions of libpiehid.so.1 and PIEHID.DLL, defined from
// their table (abi/PieHidFunctionTable.h) against their prototypes in abi/PieHid.h:
// each passes its arguments on to the library's member of the same name.
#include "abi/PieHid.h"
#include "piehid-hidapi/HidLibrary.h"

using HidapiPie::HidLibrary;

extern "C" {

#define PIEHID_FUNCTION(Name, member, ordinal, argumentBytes, parameters, arguments)               \
  uint32_t PIE_API pie##Name parameters                                                            \
  {                                                                                                \
    return HidLibrary::instance().member arguments;                                                \
  }
#include "abi/PieHidFunctionTable.h"

} // extern "C"
