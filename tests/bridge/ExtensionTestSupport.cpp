#include "ExtensionTestSupport.h"

#include "standins/piehid/VirtualPieHid.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QOperatingSystemVersion>
#include <QSysInfo>

#include <string>
#include <vector>

#if defined(_WIN32)
#  include <windows.h>
#  include <tlhelp32.h>
#endif

namespace ExtensionTest {

namespace {

#if defined(_WIN32)
// The "OS detected:" text for the Windows this runs on, by its version number.
QString windowsTextFromTable()
{
    const QOperatingSystemVersion os = QOperatingSystemVersion::current();
    const int version = os.majorVersion() * 10 + os.minorVersion();
    switch (version) {
    case 51: return QStringLiteral("Windows XP (operating system version 5.1)");
    case 52:
        return QStringLiteral("Windows Server 2003, Windows Server 2003 R2, Windows Home Server, "
                              "Windows XP Professional x64 Edition (operating system version 5.2)");
    case 60: return QStringLiteral("Windows Vista, Windows Server 2008 (operating system version 6.0)");
    case 61: return QStringLiteral("Windows 7 (operating system version 6.1)");
    case 62: return QStringLiteral("Windows 8 (operating system version 6.2)");
    default: return QStringLiteral("Unknown Windows operating system.");
    }
}
#endif

} // namespace

QString logFilePath()
{
    // The folder Qt gives the extension's names: below XDG_DATA_HOME on Linux,
    // in the user's local application data on Windows.
    const QString organization = QCoreApplication::organizationName();
    const QString application = QCoreApplication::applicationName();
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
    static const std::string prefix = "Message=";
    QStringList lines;
    const std::vector<AirStandin::StatusEvent> all = AirStandin::events();
    for (std::size_t i = from; i < all.size(); ++i) {
        const AirStandin::StatusEvent& event = all[i];
        if (event.code != "LogEvent" || event.level.compare(0, prefix.size(), prefix) != 0)
            continue;
        lines << QString::fromStdString(event.level.substr(prefix.size()));
        if (contexts)
            contexts->append(event.context);
    }
    return lines;
}

QString messageOf(const QString& line)
{
    // Level name (5), space, timestamp (23), space, then the message.
    return line.mid(30);
}

QStringList messagesOf(const QStringList& lines)
{
    QStringList messages;
    for (const QString& line : lines)
        messages << messageOf(line);
    return messages;
}

long waitForLogMessage(const QString& message, int timeoutMs, std::size_t from)
{
    const std::string expected = "Message=";
    return AirStandin::waitForEvent(
        [&](const AirStandin::StatusEvent& event) {
            if (event.code != "LogEvent" || event.level.compare(0, expected.size(), expected) != 0)
                return false;
            return messageOf(QString::fromStdString(event.level.substr(expected.size())))
                   == message;
        },
        timeoutMs, from);
}

QStringList bannerMessages()
{
    return {
        QStringLiteral("Starting Quorvel Mervak Air Native Extension... "),
        QStringLiteral("Built with Qt %1 running on Qt %2 ")
            .arg(QLatin1String(QT_VERSION_STR), QLatin1String(qVersion())),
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
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;
    int count = 0;
    THREADENTRY32 entry;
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
    return tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

QList<QByteArray> sentReportHeads(uint32_t handle)
{
    QList<QByteArray> heads;
    const uint32_t count = vpieSentCount(handle);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t report[VPIE_MAX_REPORT_LENGTH] = {};
        const uint32_t length = vpieSentReport(handle, i, report, sizeof report);
        heads << QByteArray(reinterpret_cast<const char*>(report), qMin<int>(int(length), 6));
    }
    return heads;
}

QByteArray reportHead(int command, int param1, int param2)
{
    QByteArray head(6, '\0');
    head[1] = char(command);
    head[2] = char(param1);
    head[3] = char(param2);
    return head;
}

QList<QByteArray> resetLightsReports()
{
    return {reportHead(182, 0), reportHead(182, 1), reportHead(180, 20),
            reportHead(179, 7, 0), reportHead(179, 6, 0), reportHead(187, 150, 150)};
}

} // namespace ExtensionTest
