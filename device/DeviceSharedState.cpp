/*
 * Starts the process with no handler and no twist in progress.
 */
#include "DeviceSharedState.h"

std::mutex deviceLock;
XKeysDeviceWin* currentDevice = nullptr;
bool twistActive = false;
int32_t lastJoystickTime = 0;
