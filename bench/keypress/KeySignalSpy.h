// Stamps the device handler's key signals at their emission itself. Qt calls
// a signal spy at the start of QMetaObject::activate, before any connection
// of the signal is served, so the stamp falls before the manager's queued
// call is even posted (a receiver connected after the manager's would stamp
// after it).
#pragma once

class QObject;
class KeyEventStamps;

namespace KeySignalSpy {

// Watches keyPressed and keyReleased of `device` (an XKeysDeviceWin), stamping
// each into `stamps`; one device at a time, in the whole process.
void install(const QObject* device, KeyEventStamps* stamps);
void remove();

} // namespace KeySignalSpy
