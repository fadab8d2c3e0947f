/*
 * Answers with the product name Qt reports for the system.
 */
#include "bridge/OperatingSystemText.h"

#include <QSysInfo>

QString operatingSystemText()
{
    return QSysInfo::prettyProductName();
}
