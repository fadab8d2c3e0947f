// Start-up and teardown of the extension's runtime: the Qt application object,
// logging, and the worker thread that hosts the keypad service.
#pragma once

// Run by the context initializer after it has stored the context.
void startUpService();
// The one teardown, run by both finalizers; does nothing when nothing runs.
void shutdownService();
