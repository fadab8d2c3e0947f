// The HID library's eight functions as the device handler calls them: bound
// once, on first use, by PieHidBinding.cpp over one platform's PieHidLibrary.
#pragma once

#include "abi/PieHid.h"

namespace PieHid {

// The eight functions, bound at run time: a member for each row of their
// table (abi/PieHidFunctionTable.h), findDevices and the others.
struct Api
{
#define PIEHID_FUNCTION(Name, member, ordinal, argumentBytes, parameters, arguments)               \
  Pie##Name##Fn member;
#include "abi/PieHidFunctionTable.h"
};

// The library bound on first use ("libpiehid.so.1" outside Windows, "PIEHID.DLL"
// by ordinal on Windows), or null when it cannot be loaded or lacks a function.
// A failed load is logged once at Error and reads as "no keypad found".
const Api* api();

} // namespace PieHid
