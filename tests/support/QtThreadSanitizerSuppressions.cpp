// Built into the ThreadSanitizer builds of the test programs that run Qt's
// event loop on more than one thread (mervak_test_qt_tsan_suppressions).
//
// Debian's Qt, QtTest and GLib are not built with ThreadSanitizer. It sees the
// memory and descriptor calls those libraries make, but not the futex-based
// locks with which they order them (posted event lists, event dispatcher
// wake-ups, the test watchdog), so Qt's own hand-over of a queued call or
// signal from one thread to another looks unordered to it. Calls made from
// inside those libraries, and Qt's copies of queued arguments of types
// registered at run time (KEYPAD_STATUS), are left out; every other access of
// our own code is still checked.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions();

extern "C" const char* __tsan_default_suppressions()
{
    return "called_from_lib:libQt5Core.so.5\n"
           "called_from_lib:libQt5Test.so.5\n"
           "called_from_lib:libglib-2.0.so.0\n"
           "race:QtMetaTypePrivate::QMetaTypeFunctionHelper\n";
}
