// The text the start banner gives for a Windows version.
#pragma once

#include <QString>
#include <QSysInfo>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
QString windowsVersionText(QSysInfo::WinVersion version);
QT_WARNING_POP
