// The packaged extension where an installed AIR application keeps it: this
// program and the runtime stand-in "Adobe AIR.dll" in the application folder,
// the package alone in the folder of the program's architecture
//   META-INF/AIR/extensions/<extension id>/META-INF/ANE/Windows-x86/
//   META-INF/AIR/extensions/<extension id>/META-INF/ANE/Windows-x86-64/
// below it, loaded with LoadLibraryW by its full path (run-installed.sh lays
// the folders out). The run chooses the case through the environment:
//   MERVAK_LAYOUT       installed, or flat: everything in one folder, the
//                       extension loaded by its plain name
//   MERVAK_PIEHID       virtual (the virtual "PIEHID.DLL", playing an MV-80,
//                       is found), missing (no "PIEHID.DLL" anywhere),
//                       incomplete (one lacking an ordinal),
//                       wrong-architecture (one of the other architecture),
//                       cut (one cut short) or ours (the package's own
//                       "PIEHID.DLL" over hidapi, with no keypad attached)
//   MERVAK_PIEHID_AT    extension, application, path or held: the folder
//                       whose library the extension must load
//   MERVAK_PATH_FOLDER  the folder on PATH that "path" means
//   MERVAK_HELD_PIEHID  a "PIEHID.DLL" the process loads by this full path
//                       before the extension, as an application that loads
//                       the HID library itself (what "held" means)
//   MERVAK_OTHER_QT     1: a DLL named "Qt5Core.dll" with other exports is
//                       loaded into the process before the extension
//   MERVAK_HARDENED     1: the process sets the safe DLL search for itself
//                       (SetDefaultDllDirectories) before it loads the
//                       extension
// A "PIEHID.DLL" planted in the working folder or on PATH leaves a trace when
// loaded (the environment variable MERVAK_PLANTED_PIEHID_RAN); every run fails
// on it.
#include "LogEvents.h"
#include "LogLine.h"
#include "standins/air/AirStandin.h"
#include "standins/piehid/VirtualPieHid.h"

#include <QDir>
#include <QFile>
#include <QOperatingSystemVersion>
#include <QtTest>

#include <windows.h>

#include <string>
#include <vector>

namespace {

const uint32_t keypadHandle = 7;
const char extensionId[] = "com.quorvel.MervakANE";

QByteArray setting(const char* name)
{
    return qgetenv(name);
}

bool flatLayout()
{
    return setting("MERVAK_LAYOUT") == "flat";
}

QByteArray chosenLibrary()
{
    return setting("MERVAK_PIEHID");
}

// The full path of a loaded module, with forward slashes.
QString modulePath(HMODULE module)
{
    std::vector<wchar_t> path(32768);
    const DWORD length = GetModuleFileNameW(module, path.data(), DWORD(path.size()));
    return QDir::fromNativeSeparators(QString::fromWCharArray(path.data(), int(length)));
}

QString applicationFolder()
{
    return QFileInfo(modulePath(nullptr)).path();
}

// The extension package's platform folder for this program's architecture.
QLatin1String platformFolder()
{
    return QLatin1String(sizeof(void*) == 8 ? "Windows-x86-64" : "Windows-x86");
}

QString extensionFolder()
{
    if (flatLayout())
        return applicationFolder();
    return applicationFolder() + QStringLiteral("/META-INF/AIR/extensions/%1/META-INF/ANE/%2")
                                     .arg(QLatin1String(extensionId), platformFolder());
}

// The folder the run's usable library is in.
QString expectedLibraryFolder()
{
    const QByteArray place = setting("MERVAK_PIEHID_AT");
    if (place == "application")
        return applicationFolder();
    if (place == "held")
        return QFileInfo(QDir::fromNativeSeparators(qEnvironmentVariable("MERVAK_HELD_PIEHID")))
            .path();
    if (place == "path")
        return QDir::fromNativeSeparators(qEnvironmentVariable("MERVAK_PATH_FOLDER"));
    return extensionFolder();
}

// The control functions of the virtual library, taken by name from the
// "PIEHID.DLL" the extension loaded, so that both work on one instance.
struct VirtualKeypad
{
    decltype(&vpieReset) reset = nullptr;
    decltype(&vpieAttach) attach = nullptr;
    decltype(&vpieBuildKeyReport) buildKeyReport = nullptr;
    decltype(&vpieQueueReport) queueReport = nullptr;
    decltype(&vpieSentCount) sentCount = nullptr;
    decltype(&vpieIsOpen) isOpen = nullptr;

    bool bind(HMODULE library)
    {
        return library && take(library, "vpieReset", reset) &&
               take(library, "vpieAttach", attach) &&
               take(library, "vpieBuildKeyReport", buildKeyReport) &&
               take(library, "vpieQueueReport", queueReport) &&
               take(library, "vpieSentCount", sentCount) && take(library, "vpieIsOpen", isOpen);
    }

private:
    template <typename Fn> static bool take(HMODULE library, const char* name, Fn& target)
    {
        target =
            reinterpret_cast<Fn>(reinterpret_cast<void (*)(void)>(GetProcAddress(library, name)));
        return target != nullptr;
    }
};

// Collects what the process sends to the debugger output. OutputDebugString
// raises a debug-print exception for a debugger to read; a vectored handler
// sees it first, takes the text and lets the call return. Windows 10 raises the
// wide form (0x4001000A, UTF-16), older Windows and Wine the 8-bit one
// (0x40010006, ANSI code page).
class DebugOutput
{
public:
    DebugOutput() { handler = AddVectoredExceptionHandler(1, &DebugOutput::onException); }
    ~DebugOutput() { RemoveVectoredExceptionHandler(handler); }
    static QString text()
    {
        EnterCriticalSection(&lock());
        const QString copy = captured();
        LeaveCriticalSection(&lock());
        return copy;
    }

private:
    static CRITICAL_SECTION& lock()
    {
        static CRITICAL_SECTION section = [] {
            CRITICAL_SECTION s;
            InitializeCriticalSection(&s);
            return s;
        }();
        return section;
    }
    static QString& captured()
    {
        static QString text;
        return text;
    }
    static LONG CALLBACK onException(EXCEPTION_POINTERS* pointers)
    {
        const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
        const bool wide = record->ExceptionCode == 0x4001000A;
        if ((!wide && record->ExceptionCode != 0x40010006) || record->NumberParameters < 2)
            return EXCEPTION_CONTINUE_SEARCH;
        const int length = int(record->ExceptionInformation[0]) - 1; // without the NUL
        const auto text = record->ExceptionInformation[1];
        const QString piece =
            wide ? QString::fromWCharArray(reinterpret_cast<const wchar_t*>(text), length)
                 : QString::fromLocal8Bit(reinterpret_cast<const char*>(text), length);
        EnterCriticalSection(&lock());
        captured() += piece;
        LeaveCriticalSection(&lock());
        return EXCEPTION_CONTINUE_EXECUTION;
    }

    void* handler = nullptr;
};

// The "OS detected:" text for this Windows, by its version number. Qt 5.15
// runs on Windows 7 and later and names only those versions, so of the table's
// rows Windows 7 and 8 can appear; every other version reads as unknown.
QString windowsText()
{
    const QOperatingSystemVersion os = QOperatingSystemVersion::current();
    switch (os.majorVersion() * 10 + os.minorVersion()) {
    case 61:
        return QStringLiteral("Windows 7 (operating system version 6.1)");
    case 62:
        return QStringLiteral("Windows 8 (operating system version 6.2)");
    default:
        return QStringLiteral("Unknown Windows operating system.");
    }
}

// The per-user local data folder of Windows, as the profile names it.
QString logFilePath()
{
    const QString local = QDir::fromNativeSeparators(qEnvironmentVariable("LOCALAPPDATA"));
    return QDir(local).filePath(QStringLiteral("Quorvel/MervakANE/MervakANE_Log.txt"));
}

// Log lines sent to the application, from event `from` on.
QStringList logLines(std::size_t from = 0)
{
    QStringList lines;
    for (const std::string& line : LogEvents::lines(AirStandin::events(), from))
        lines << QString::fromStdString(line);
    return lines;
}

// Whether the planted "PIEHID.DLL" has been loaded into this process. Its
// DllMain sets the variable in the process's own environment, which the C
// library's copy does not see.
bool plantedLibraryRan()
{
    wchar_t value[8];
    return GetEnvironmentVariableW(L"MERVAK_PLANTED_PIEHID_RAN", value, 8) > 0;
}

// As a host that keeps the current folder and PATH out of its own DLL search.
bool hardenDllSearch()
{
    using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
    const auto set = reinterpret_cast<SetDefaultDllDirectoriesFn>(reinterpret_cast<void (*)(void)>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
    return set && set(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
}

QStringList errorLines(const QStringList& lines)
{
    QStringList errors;
    for (const QString& line : lines)
        if (line.startsWith(QLatin1String("ERROR ")))
            errors << line;
    return errors;
}

} // namespace

class WindowsPackageTest : public QObject
{
    Q_OBJECT

private:
    DebugOutput debugOutput;
    AirStandin::ExtensionLoader loader;
    VirtualKeypad keypad;

private slots:
    void initTestCase()
    {
        const QByteArray library = chosenLibrary();
        QVERIFY2(library == "virtual" || library == "missing" || library == "incomplete" ||
                     library == "wrong-architecture" || library == "cut" || library == "ours",
                 "MERVAK_PIEHID names the HID library of the run");
        if (setting("MERVAK_HARDENED") == "1")
            QVERIFY(hardenDllSearch());
        if (setting("MERVAK_OTHER_QT") == "1") {
            // Another Qt Core of the application, by the name Qt's DLL has.
            HMODULE otherQt = LoadLibraryW(L"Qt5Core.dll");
            QVERIFY2(otherQt, "the other Qt5Core.dll is in the application folder");
            QVERIFY(GetProcAddress(otherQt, "otherQtCoreMarker"));
        }
        const QString held = qEnvironmentVariable("MERVAK_HELD_PIEHID");
        if (!held.isEmpty())
            QVERIFY2(LoadLibraryW(reinterpret_cast<const wchar_t*>(held.utf16())),
                     "the application loads its own PIEHID.DLL first");
        // A log file from an earlier run is emptied by the start.
        QVERIFY(QDir().mkpath(QFileInfo(logFilePath()).path()));
        QFile stale(logFilePath());
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("stale line\r\n");
        stale.close();
        AirStandin::reset();

        // As the runtime does: by the full path (or, in one folder, by name).
        const QString extension =
            flatLayout() ? QStringLiteral("MervakANE.dll")
                         : QDir::toNativeSeparators(extensionFolder() + "/MervakANE.dll");
        QVERIFY2(loader.load(extension.toStdString()), loader.errorText().c_str());
        QVERIFY(loader.initializeContext());
        QCOMPARE(loader.reportedFunctionCount(), 9u);
        // The extension brought its Qt inside itself, and no HID library yet.
        if (setting("MERVAK_OTHER_QT") != "1")
            QVERIFY(!GetModuleHandleW(L"Qt5Core.dll"));
        if (qEnvironmentVariableIsEmpty("MERVAK_HELD_PIEHID"))
            QVERIFY(!GetModuleHandleW(L"PIEHID.DLL"));
    }

    void cleanupTestCase()
    {
        if (loader.isLoaded()) {
            loader.finalizeContext();
            loader.finalizeExtension();
            loader.unload();
        }
        // Whatever the case, a planted library never ran.
        QVERIFY(!plantedLibraryRan());
    }

    // Banner in all three destinations: the application, the log file in the
    // per-user data folder, and the debugger output (each line with a line feed).
    void bannerReachesEveryDestination()
    {
        const QString osLine = QStringLiteral("OS detected: \"%1\" ").arg(windowsText());
        const QStringList lines = logLines();
        QVERIFY(lines.size() >= 4);
        QCOMPARE(LogLine::message(lines[2]), osLine);

        QFile file(logFilePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray contents = file.readAll();
        QVERIFY(contents.startsWith((lines[0] + QLatin1String("\r\n")).toUtf8()));
        QVERIFY(contents.contains((lines[2] + QLatin1String("\r\n")).toUtf8()));

        const QString debugText = DebugOutput::text();
        for (int i = 0; i < 4; ++i)
            QVERIFY2(debugText.contains(lines[i] + QLatin1Char('\n')), qPrintable(lines[i]));
    }

    void keypadRoad()
    {
        if (chosenLibrary() != "virtual")
            QSKIP("no virtual keypad in this run");
        // A first start binds the HID library, which has no keypad yet. Only
        // the extension has loaded "PIEHID.DLL", so the module shows where it
        // looked.
        std::size_t from = AirStandin::eventCount();
        QCOMPARE(loader.call("startService"), FREObject(nullptr));
        QVERIFY(AirStandin::waitForEvent("StatusEvent", "Status=XK_ERROR", 5000, from) >= 0);
        QCOMPARE(loader.call("stopService"), FREObject(nullptr));
        HMODULE library = GetModuleHandleW(L"PIEHID.DLL");
        QVERIFY2(library, "the extension loaded PIEHID.DLL");
        QCOMPARE(QFileInfo(modulePath(library)).path().toLower(),
                 expectedLibraryFolder().toLower());
        QVERIFY(keypad.bind(library));
        QCOMPARE(keypad.attach(VPIE_PRODUCT_MV80, VPIE_SELECTOR_KEYPAD, keypadHandle), 0);

        from = AirStandin::eventCount();
        QCOMPARE(loader.call("startService"), FREObject(nullptr));
        QVERIFY(AirStandin::waitForEvent("StatusEvent", "Status=XK_CONNECTED_80", 5000, from) >= 0);
        QVERIFY(keypad.isOpen(keypadHandle));

        // A key press arrives as a status event, from the library's own thread.
        const int keys[] = {13};
        uint8_t report[VPIE_INPUT_REPORT_LENGTH];
        const uint32_t length =
            keypad.buildKeyReport(VPIE_PRODUCT_MV80, keys, 1, report, sizeof report);
        QVERIFY(length > 0);
        QCOMPARE(keypad.queueReport(keypadHandle, report, length), 0);
        QVERIFY(AirStandin::waitForEvent("KeyDownEvent", "KeyIndex=13", 5000, from) >= 0);

        // A light request reaches the keypad as an output report.
        const uint32_t sentBefore = keypad.sentCount(keypadHandle);
        const std::vector<FREObject> arguments = {AirStandin::newUint32(1),
                                                  AirStandin::newUint32(1)};
        QCOMPARE(loader.call("setLEDState", arguments), FREObject(nullptr));
        QTRY_VERIFY_WITH_TIMEOUT(keypad.sentCount(keypadHandle) > sentBefore, 5000);

        QCOMPARE(loader.call("stopService"), FREObject(nullptr));
        QTRY_VERIFY_WITH_TIMEOUT(!keypad.isOpen(keypadHandle), 5000);
        QCOMPARE(errorLines(logLines()).size(), 0);
    }

    // Our PIEHID.DLL, as the package carries it, over hidapi and Wine's HID
    // devices, none of them a keypad: the search finds nothing, says so once,
    // without an Error line, and looks again 5 s later; the stop returns.
    void ourLibraryFindsNoKeypad()
    {
        if (chosenLibrary() != "ours")
            QSKIP("our PIEHID.DLL is not in this run");
        const std::size_t from = AirStandin::eventCount();
        QCOMPARE(loader.call("startService"), FREObject(nullptr));
        const long first = AirStandin::waitForEvent("StatusEvent", "Status=XK_ERROR", 5000, from);
        QVERIFY(first >= 0);
        QVERIFY(AirStandin::waitForEvent("StatusEvent", "Status=XK_ERROR", 8000, first + 1) >= 0);

        HMODULE library = GetModuleHandleW(L"PIEHID.DLL");
        QVERIFY2(library, "the extension loaded PIEHID.DLL");
        QCOMPARE(QFileInfo(modulePath(library)).path().toLower(), extensionFolder().toLower());
        // Ours: the eight functions by ordinal, no control interface by name.
        QVERIFY(GetProcAddress(library, MAKEINTRESOURCEA(3)));
        QVERIFY(!GetProcAddress(library, "vpieReset"));

        const QStringList lines = logLines(from);
        QCOMPARE(errorLines(lines), QStringList());
        QCOMPARE(lines.filter(QStringLiteral("No Mervak device found")).size(), 1);
        QCOMPARE(loader.call("stopService"), FREObject(nullptr));
    }

    // Without a usable library the service finds no keypad and says so once
    // at Error; without any library it also looks again 5 s later, without a
    // second Error line.
    void unusableLibraryReadsAsNoKeypad()
    {
        if (chosenLibrary() == "virtual" || chosenLibrary() == "ours")
            QSKIP("the library is usable in this run");
        const std::size_t from = AirStandin::eventCount();
        QCOMPARE(loader.call("startService"), FREObject(nullptr));
        const long first = AirStandin::waitForEvent("StatusEvent", "Status=XK_ERROR", 5000, from);
        QVERIFY(first >= 0);
        if (chosenLibrary() == "missing")
            QVERIFY(AirStandin::waitForEvent("StatusEvent", "Status=XK_ERROR", 8000, first + 1) >=
                    0);

        const QStringList lines = logLines(from);
        const QStringList errors = errorLines(lines);
        QCOMPARE(errors.size(), 1);
        QVERIFY(lines.filter(QStringLiteral("No Mervak device found")).size() == 1);
        // Nothing of a library that did not serve stays loaded.
        QVERIFY(!GetModuleHandleW(L"PIEHID.DLL"));
        QVERIFY(!plantedLibraryRan());
        // The line names every place looked at, and why each did not
        // serve: the extension's own folder first, then the application's
        // folder and the system folder; never the current folder or PATH.
        const QString ownCopy = extensionFolder() + "/PIEHID.DLL";
        QVERIFY2(errors[0].contains(ownCopy, Qt::CaseInsensitive), qPrintable(errors[0]));
        const QLatin1String laterFolders("the application folder and the system folder");
        QVERIFY2(errors[0].contains(laterFolders), qPrintable(errors[0]));
        const QString pathFolder =
            QDir::fromNativeSeparators(qEnvironmentVariable("MERVAK_PATH_FOLDER"));
        QVERIFY2(!errors[0].contains(pathFolder, Qt::CaseInsensitive), qPrintable(errors[0]));
        QVERIFY2(!errors[0].contains(QLatin1String("/current/"), Qt::CaseInsensitive),
                 qPrintable(errors[0]));
        const QByteArray kind = chosenLibrary();
        const char* const reason = kind == "missing"      ? "error 126"
                                   : kind == "incomplete" ? "a function is missing"
                                   : kind == "cut"        ? "is cut short: "
                                                          : "is built for another architecture: ";
        QVERIFY2(errors[0].contains(QLatin1String(reason)), qPrintable(errors[0]));
        // A file in the application folder is named with its reason.
        const QString applicationCopy = applicationFolder() + "/PIEHID.DLL";
        if (!flatLayout() && QFile::exists(applicationCopy)) {
            const QString named = applicationCopy + ": " + QLatin1String(reason);
            QVERIFY2(errors[0].contains(named, Qt::CaseInsensitive), qPrintable(errors[0]));
        }
        QCOMPARE(loader.call("stopService"), FREObject(nullptr));
    }
};

QTEST_APPLESS_MAIN(WindowsPackageTest)
#include "tst_WindowsPackage.moc"
