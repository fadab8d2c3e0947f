/*
 * Gives the banner its text for the running system. On Windows the version value goes through a
 * fixed table; on other platforms Qt's own product name is returned and the table is not
 * consulted.
 */
#include "bridge/OperatingSystemText_p.h"

// QSysInfo::WinVersion and windowsVersion() are deprecated in Qt 5.15 and
// still what the banner's table is made of.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

QString operatingSystemText()
{
#ifdef Q_OS_WIN
    return windowsVersionText(QSysInfo::windowsVersion());
#else
    return QSysInfo::prettyProductName();
#endif
}

QString windowsVersionText(QSysInfo::WinVersion version)
{
    switch (version) {
    case QSysInfo::WV_XP:
        return QStringLiteral("Windows XP (operating system version 5.1)");
    case QSysInfo::WV_2003:
        return QStringLiteral("Windows Server 2003, Windows Server 2003 R2, Windows Home Server, "
                              "Windows XP Professional x64 Edition (operating system version 5.2)");
    case QSysInfo::WV_VISTA:
        return QStringLiteral("Windows Vista, Windows Server 2008 (operating system version 6.0)");
    case QSysInfo::WV_WINDOWS7:
        return QStringLiteral("Windows 7 (operating system version 6.1)");
    case QSysInfo::WV_WINDOWS8:
        return QStringLiteral("Windows 8 (operating system version 6.2)");
    // Any value without a case of its own ends here, so every argument gets a text.
    default:
        return QStringLiteral("Unknown Windows operating system.");
    }
}

// Stands after the last use of the deprecated names, which would warn again below it.
QT_WARNING_POP
