/*
 * Storage for the state shared across the bridge; all three start null.
 */
#include "bridge/ExtensionState_p.h"

std::atomic<FREContext> extensionContext{nullptr};
ServiceThread* mainThread = nullptr;
KeypadManager* keypadManager = nullptr;
