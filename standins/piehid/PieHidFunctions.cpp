// The eight HID library functions, over the virtual keypads: defined from
// their table (abi/PieHidFunctionTable.h) against their prototypes in abi/PieHid.h,
// each passes its arguments on to the virtual state's member of the same name.
#include "abi/PieHid.h"
#include "standins/piehid/VirtualHidState_p.h"

extern "C" {

#define PIEHID_FUNCTION(Name, member, ordinal, argumentBytes, parameters, arguments)               \
  uint32_t PIE_API pie##Name parameters                                                            \
  {                                                                                                \
    return VirtualHidState::instance().member arguments;                                           \
  }
#include "abi/PieHidFunctionTable.h"

} // extern "C"
