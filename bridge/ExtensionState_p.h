// The extension's process-wide state. Written only on the thread on which the
// AIR runtime calls the extension; extensionContext is also read by the log
// forwarding on whichever thread writes a log line, hence atomic.
#pragma once

#include "abi/FreRuntime.h"

#include <atomic>

class ServiceThread;
class KeypadManager;

// The context handed to the latest context initialisation; never cleared.
extern std::atomic<FREContext> extensionContext;
// The worker thread that runs the keypad service's event loop, and the service.
extern ServiceThread* mainThread;
extern KeypadManager* keypadManager;
