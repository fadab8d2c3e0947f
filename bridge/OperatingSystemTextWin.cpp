/*
 * Looks up the Windows version Qt detects in the text table.
 */
#include "bridge/OperatingSystemText.h"

#include "bridge/WindowsVersionText.h"

QString operatingSystemText()
{
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    return windowsVersionText(QSysInfo::windowsVersion());
    QT_WARNING_POP
}
