/*
 * Defines the process-wide state, which starts as null: no context, no service.
 */
#include "bridge/ExtensionState.h"

std::atomic<FREContext> extensionContext{nullptr};
ServiceThread* mainThread = nullptr;
KeypadManager* keypadManager = nullptr;
