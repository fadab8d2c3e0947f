#include "bridge/ExtensionState.h"

std::atomic<FREContext> extensionContext{nullptr};
QThread* mainThread = nullptr;
KeypadManager* keypadManager = nullptr;
