// Built into the keypad service tests of ThreadSanitizer builds only.
//
// Debian's Qt and GLib are not built with ThreadSanitizer. They hand a queued
// call or signal from one thread to another (the event, its copied arguments,
// the wake-up of the receiving thread's event loop) under futex-based locks
// that ThreadSanitizer cannot see, so that hand-over looks unordered to it.
// The calls made from inside those libraries, and Qt's copies of queued
// arguments of types registered at run time (KEYPAD_STATUS), are left out;
// every other access of our own code is still checked.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions();

extern "C" const char* __tsan_default_suppressions()
{
    return "called_from_lib:libQt5Core.so.5\n"
           "called_from_lib:libQt5Test.so.5\n"
           "called_from_lib:libglib-2.0.so.0\n"
           "race:QtMetaTypePrivate::QMetaTypeFunctionHelper\n";
}
