// Built into the end-to-end tests of ThreadSanitizer builds only.
//
// ThreadSanitizer sees the memory and descriptor calls that the unsanitized
// Qt, QtTest and GLib libraries make, but not the futex-based locks with
// which they order them (posted event lists, event dispatcher wake-ups, the
// test watchdog), so Qt's own hand-over of a queued call or signal from one
// thread to another looks unordered to it. Calls made from inside those
// libraries, and the copies Qt makes of queued arguments, are left out; every
// other access our own code makes is still checked.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions();

extern "C" const char* __tsan_default_suppressions()
{
    return "called_from_lib:libQt5Core.so.5\n"
           "called_from_lib:libQt5Test.so.5\n"
           "called_from_lib:libglib-2.0.so.0\n"
           "race:QtMetaTypePrivate::QMetaTypeFunctionHelper\n";
}
