// The built extension as the test programs load it: through the runtime
// stand-in's loader, with its log file in a data folder of the test's own.
#pragma once

#include "standins/air/AirStandin.h"

#include <QTemporaryDir>
#include <QtGlobal>
#include <QtTest>

namespace ExtensionUnderTest {

// The extension library the build made.
const char* libraryPath();
// Points XDG_DATA_HOME into `dataHome`, where the extension keeps its log
// file; false when the folder could not be made.
bool useDataHome(const QTemporaryDir& dataHome);
// Both stand-ins reset, a virtual MV-80 attached as `handle`, a context made
// and the service started: true once the keypad is reported connected.
bool startWithMv80(AirStandin::ExtensionLoader& loader, uint32_t handle);

// The head of every test class that hosts the built extension, as a second
// base beside QObject: a data folder of its own for the log file and the
// runtime's loader. MERVAK_SET_UP_EXTENSION() in initTestCase points the
// extension at the folder and loads it.
class Fixture
{
protected:
    QTemporaryDir dataHome;
    AirStandin::ExtensionLoader loader;
};

} // namespace ExtensionUnderTest

// Loads the built extension with `loader` and runs its initializer; fails the
// test function with the loader's reason when it cannot.
#define MERVAK_LOAD_EXTENSION(loader)                                                              \
  QVERIFY2((loader).load(ExtensionUnderTest::libraryPath()), (loader).errorText().c_str())

// In a test function of an ExtensionUnderTest::Fixture: the data folder in
// use and the extension loaded.
#define MERVAK_SET_UP_EXTENSION()                                                                  \
  QVERIFY(ExtensionUnderTest::useDataHome(dataHome));                                              \
  MERVAK_LOAD_EXTENSION(loader)
