// A "Qt5Core.dll" that is not ours: the Qt Core of the application or of
// another extension, here with an export of its own and none of Qt's. A
// MervakANE.dll that took Qt from a DLL of that name would bind to this one
// and fail to load.
extern "C" __declspec(dllexport) int otherQtCoreMarker()
{
    return 5;
}
