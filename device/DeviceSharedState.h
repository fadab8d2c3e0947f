#pragma once

#include <cstdint>
#include <mutex>

class XKeysDeviceWin;

// State shared by every handler and the data callback, one set per process.
//
// deviceLock guards all of it, and the fields of each handler that the data
// callback reads or writes (handle, writeLength, status, lastX, lastY, lastZ,
// keyStates). It belongs to the device layer alone and is never held across a
// library call that could call back synchronously (pieFetchReport inside the
// callback is the one library call made under it). Lock order: deviceLock may
// be held while a line is logged, never taken while the logger's lock is held.
extern std::mutex deviceLock;

// The most recently constructed handler; cleared when that handler is destroyed.
extern XKeysDeviceWin* currentDevice;
// A joystick twist is in progress; no connection resets it.
extern bool twistActive;
// Time stamp of the last joystick report; 0 after every successful connection.
extern int32_t lastJoystickTime;
