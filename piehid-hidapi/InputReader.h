// Input reports read from the device node by the library itself, where
// hidapi's read cannot be woken: its wait ends only with a report, an error or
// its timeout, so a reader over it has to come back now and then to see
// whether it is to stop. This one waits for a report and for its own wake at
// once, so an idle keypad costs no wake-up and a close ends the wait at once.
// - Linux (InputReaderPosix.cpp): the node's own descriptor, polled together
//   with an eventfd that wake() writes.
// - Windows (InputReaderWin.cpp): the device's own handle, read overlapped,
//   waited for together with an event that wake() sets.
// hidapi stays for finding and opening the devices, their report layout and
// output reports.
#pragma once

#include "piehid-hidapi/DeviceBackend.h"

#include <memory>
#include <string>

namespace HidapiPie {

// Opens `path` for reading (a hidraw node on Linux, a device path as hidapi
// lists it on Windows). Null, with the reason in `error`, when it cannot.
std::unique_ptr<InputReader> openInputReader(const std::string& path, OpenError* error);

} // namespace HidapiPie
