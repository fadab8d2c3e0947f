// A libQt5Core.so.5 that is not ours: the Qt Core of the application or of
// another extension, of another version, with Qt's symbol version but only a
// few of Qt's names. An extension that took Qt Core from the process would
// bind to this one: it would fail to load, or name this version in its banner.
extern "C" __attribute__((visibility("default"))) const char* qVersion()
{
    return "0.0.0-other";
}

extern "C" __attribute__((visibility("default"))) int otherQtCoreMarker()
{
    return 5;
}
