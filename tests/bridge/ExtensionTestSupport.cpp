/*
 * Gives the extension's tests both what it logged and what it should have logged. Log lines come
 * either from the log file or from the status events AirStandin recorded, which are filtered by
 * LogEvents and cut down to their message by LogLine. The expected banner is worked out from the
 * running system and from the Qt library file in use, so it fits the machine the test runs on.
 * Positions passed as `from` count all recorded events, not just log lines.
 */
#include "ExtensionTestSupport.h"

#include "LogEvents.h"
#include "LogLine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QOperatingSystemVersion>
#include <QStandardPaths>
#include <QSysInfo>

#include <string>
#include <vector>

#if defined(_WIN32)
#  include <windows.h>
#  include <tlhelp32.h>
#else
#  include <climits>
#  include <cstdlib>
#  include <cstring>
#  include <link.h>
#endif

#ifndef MERVAK_QT_BUILT_VERSION
#  error "MERVAK_QT_BUILT_VERSION: the Qt version CMake's Qt package reports"
#endif

namespace ExtensionTest {

namespace {

#if defined(_WIN32)
// The "OS detected:" text for the Windows this runs on, by its version number.
QString windowsTextFromTable()
{
    const QOperatingSystemVersion os = QOperatingSystemVersion::current();
    // Joins both parts into one number for the switch: 6.1 becomes 61. Windows 10 reports 10.0,
    // which becomes 100 and takes the default text, as does 6.3 with 63.
    const int version = os.majorVersion() * 10 + os.minorVersion();
    switch (version) {
    case 51:
        return QStringLiteral("Windows XP (operating system version 5.1)");
    case 52:
        return QStringLiteral("Windows Server 2003, Windows Server 2003 R2, Windows Home Server, "
                              "Windows XP Professional x64 Edition (operating system version 5.2)");
    case 60:
        return QStringLiteral("Windows Vista, Windows Server 2008 (operating system version 6.0)");
    case 61:
        return QStringLiteral("Windows 7 (operating system version 6.1)");
    case 62:
        return QStringLiteral("Windows 8 (operating system version 6.2)");
    default:
        return QStringLiteral("Unknown Windows operating system.");
    }
}
#endif

// The version of the Qt core library loaded in this process, read from the
// library file itself rather than from what the library or its headers say.
QString loadedQtCoreVersion()
{
#if defined(_WIN32)
    // Qt's DLLs carry their version in the version resource.
    HMODULE core = nullptr;
    // Finds the module by the address of a function inside it, so the DLL's file name need not be
    // known. The reference count stays unchanged, so the handle must not be freed here.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&qVersion), &core))
        return QString();
    wchar_t path[MAX_PATH] = {};
    if (!GetModuleFileNameW(core, path, MAX_PATH))
        return QString();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
    if (size == 0)
        return QString();
    QByteArray info(int(size), '\0');
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    // On success `fixed` points into the buffer of `info`, which therefore has to outlive every
    // use of it.
    if (!GetFileVersionInfoW(path, 0, size, info.data()) ||
        !VerQueryValueW(info.constData(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize) ||
        !fixed)
        return QString();
    // Each 32-bit half packs two 16-bit numbers. For 5.15.8 the upper half is 0x0005000F, giving 5
    // and 15, and the lower one is 0x00080000, giving 8; the fourth number is left out.
    return QStringLiteral("%1.%2.%3")
        .arg(HIWORD(fixed->dwFileVersionMS))
        .arg(LOWORD(fixed->dwFileVersionMS))
        .arg(HIWORD(fixed->dwFileVersionLS));
#else
    // The shared object's real file name ends in its full version:
    // libQt5Core.so.5 -> libQt5Core.so.5.15.8. The object is found among
    // those loaded, not through a symbol that another object may define.
    QString path;
    // The walk needs a plain function pointer, so the lambda captures nothing and gets `path`
    // through the void pointer. Returning 0 goes on to the next object; returning 1 stops at the
    // first match.
    dl_iterate_phdr(
        [](struct dl_phdr_info* info, size_t, void* found) {
            const char* name = info->dlpi_name;
            if (!name || !std::strstr(name, "/libQt5Core.so"))
                return 0;
            *static_cast<QString*>(found) = QFile::decodeName(name);
            return 1;
        },
        &path);
    char real[PATH_MAX] = {};
    if (path.isEmpty() || !realpath(QFile::encodeName(path).constData(), real))
        return QString();
    const QString name = QFileInfo(QFile::decodeName(real)).fileName();
    // In "libQt5Core.so.5.15.8" the marker is at index 10, so the text from index 14 on is
    // "5.15.8". A name without the marker gives an empty version.
    const int suffix = name.indexOf(QLatin1String(".so."));
    return suffix < 0 ? QString() : name.mid(suffix + 4);
#endif
}

QString runningQtVersion()
{
#if defined(_WIN32)
    // A Qt core DLL without a version resource leaves only Qt's own answer.
    const QString loaded = loadedQtCoreVersion();
    return loaded.isEmpty() ? QString::fromLatin1(qVersion()) : loaded;
#else
    // There is no fallback here: if the library file is not found, the expected banner has an
    // empty running version.
    return loadedQtCoreVersion();
#endif
}

} // namespace

QString logFilePath()
{
    // The folder Qt gives the extension's names: below XDG_DATA_HOME on Linux,
    // in the user's local application data on Windows.
    const QString organization = QCoreApplication::organizationName();
    const QString application = QCoreApplication::applicationName();
    // Qt builds the data folder from these process-wide names, so they are set just for the query
    // and then put back. With XDG_DATA_HOME=/tmp/d the result is
    // /tmp/d/Quorvel/MervakANE/MervakANE_Log.txt.
    QCoreApplication::setOrganizationName(QStringLiteral("Quorvel"));
    QCoreApplication::setApplicationName(QStringLiteral("MervakANE"));
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DataLocation);
    QCoreApplication::setOrganizationName(organization);
    QCoreApplication::setApplicationName(application);
    return QDir(folder).filePath(QStringLiteral("MervakANE_Log.txt"));
}

QByteArray logFileContents()
{
    QFile file(logFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

QStringList logEventLines(std::size_t from, QList<FREContext>* contexts)
{
    QStringList lines;
    // Works on a copy of the events, so those arriving during the loop are left out.
    const std::vector<AirStandin::StatusEvent> all = AirStandin::events();
    std::string line;
    for (std::size_t i = from; i < all.size(); ++i) {
        if (!LogEvents::lineOf(all[i], &line))
            continue;
        lines << QString::fromStdString(line);
        // Appended in step with `lines`, so entry i belongs to line i only if the caller's list
        // was empty at the start.
        if (contexts)
            contexts->append(all[i].context);
    }
    return lines;
}

QStringList messagesOf(const QStringList& lines)
{
    QStringList messages;
    for (const QString& line : lines)
        messages << LogLine::message(line);
    return messages;
}

long waitForLogMessage(const QString& message, int timeoutMs, std::size_t from)
{
    return AirStandin::waitForEvent(
        [&](const AirStandin::StatusEvent& event) {
            std::string line;
            // The comparison is exact: a banner message has to be passed with its trailing space
            // to match.
            return LogEvents::lineOf(event, &line) &&
                   LogLine::message(QString::fromStdString(line)) == message;
        },
        timeoutMs, from);
}

QStringList bannerMessages()
{
    return
    {
        QStringLiteral("Starting Quorvel Mervak Air Native Extension... "),
            QStringLiteral("Built with Qt %1 running on Qt %2 ")
                .arg(QLatin1String(MERVAK_QT_BUILT_VERSION), runningQtVersion()),
#if defined(_WIN32)
            QStringLiteral("OS detected: \"%1\" ").arg(windowsTextFromTable()),
#else
            QStringLiteral("OS detected: \"%1\" ").arg(QSysInfo::prettyProductName()),
#endif
            QStringLiteral("Starting main thread... "),
    };
}

int threadCount()
{
#if defined(_WIN32)
    // A thread snapshot covers the whole system whatever process id is passed, hence the owner
    // check in the loop.
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;
    int count = 0;
    THREADENTRY32 entry;
    // Thread32First fails unless the size is filled in beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == GetCurrentProcessId())
            ++count;
    CloseHandle(snapshot);
    return count;
#endif
    const QDir tasks(QStringLiteral("/proc/self/task"));
    if (!tasks.exists())
        return 0;
    // The kernel keeps one directory per thread here, the calling thread's included. Without the
    // filter, "." and ".." would turn 3 threads into 5.
    return tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

} // namespace ExtensionTest
