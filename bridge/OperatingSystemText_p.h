// The operating system text of the start banner: the Windows version table on
// Windows, the platform's product name elsewhere.
#pragma once

#include <QString>
#include <QSysInfo>

QString operatingSystemText();

// The text the banner gives for a Windows version. Built on every platform, so
// that the table is tested everywhere.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
QString windowsVersionText(QSysInfo::WinVersion version);
QT_WARNING_POP
